// Cost of one frame at the initial window size, at one and two pixels per dp, with every card
// full: layout into the op list plus painting the list into an image the size of the window, as
// the window paints it (the backdrop kept from the frames before). BM_FrameNewBackdrop is a frame
// whose backdrop changed (a card grew, the theme changed): cleared and painted whole. Against
// them, the background alone (the starlight picture, the largest one, or the gradient).
//
// Run offscreen: QT_QPA_PLATFORM=offscreen korvane_frame_bench
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "state/file_feeds.h"
#include "state/state.h"
#include "gui/painter.h"
#include "pictures/pictures.h"
#include "theme/theme.h"
#include "ui/ui.h"

namespace korvane {
namespace {

// The documents of a station with warnings on both hosts and open positions.
FixedFeeds fixtureFeeds() {
  const std::filesystem::path dir(KORVANE_FIXTURES_DIR);
  FixedFeeds feeds = FixedFeeds::fromFiles((dir / "ops_warnings.json").string(),
                                           (dir / "paper_typical.json").string());
  if (feeds.ops().err || feeds.paper().err) {
    std::fprintf(stderr, "frame bench: a fixture did not decode\n");
    std::exit(1);
  }
  return feeds;
}

struct Dashboard {
  gui::Shaper shaper;
  FixedFeeds feeds = fixtureFeeds();
  State state{feeds};
  ui::UI ui{shaper, nullptr, nullptr, state};
  gui::Ops ops;

  Dashboard() {
    state.refresh(nullptr);
  }

  gui::Context start(gui::Size size, float pxPerDp) {
    ops.reset();
    gui::Context ctx;
    ctx.constraints = gui::Constraints::exact(size);
    ctx.pxPerDp = pxPerDp;
    ctx.pxPerSp = pxPerDp;
    ctx.ops = &ops;
    return ctx;
  }
};

Dashboard& dashboard() {
  static Dashboard d;
  return d;
}

// Kept: the window's way (the backdrop kept, and the target keeps the last frame's pixels, so the
// backdrop is copied only under content); Copied: the backdrop kept but copied whole, as on a
// target that does not keep its pixels; New: the frame painted whole, as when its backdrop changed.
enum class Backdrop { Kept, Copied, New };

template <bool whole, Backdrop backdrop = Backdrop::Kept>
void frame(benchmark::State& bench, theme::BackgroundChoice background) {
  const float pxPerDp = static_cast<float>(bench.range(0));
  const gui::Size size{static_cast<int>(1180 * pxPerDp), static_cast<int>(760 * pxPerDp)};
  Dashboard& d = dashboard();
  theme::detail::setCurrentBackground(background);
  QImage target(size.width, size.height, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : bench) {
    gui::Context ctx = d.start(size, pxPerDp);
    if constexpr (whole) d.ui.frame(ctx, std::chrono::system_clock::now());
    else ui::paintBackground(ctx, theme::currentPalette(), theme::currentBackground(), nullptr);
    QPainter painter(&target);
    if constexpr (backdrop != Backdrop::New) {
      gui::paint(painter, d.ops,
                 gui::Canvas{size, Color{0, 0, 0, 255}, backdrop == Backdrop::Kept ? 1U : 0U});
    } else {
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.fillRect(target.rect(), Qt::black);
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
      gui::paint(painter, d.ops);
    }
    benchmark::DoNotOptimize(target.constBits());
  }
  bench.counters["ops"] = static_cast<double>(d.ops.ops().size());
}

void BM_FrameStarlight(benchmark::State& s) { frame<true>(s, theme::BackgroundChoice::StarlightGirl); }
void BM_FrameGradient(benchmark::State& s) { frame<true>(s, theme::BackgroundChoice::FlowingLight); }
void BM_FrameCopiedBackdrop(benchmark::State& s) {
  frame<true, Backdrop::Copied>(s, theme::BackgroundChoice::StarlightGirl);
}
void BM_FrameNewBackdrop(benchmark::State& s) {
  frame<true, Backdrop::New>(s, theme::BackgroundChoice::StarlightGirl);
}
void BM_BackgroundStarlight(benchmark::State& s) {
  frame<false>(s, theme::BackgroundChoice::StarlightGirl);
}
void BM_BackgroundGradient(benchmark::State& s) {
  frame<false>(s, theme::BackgroundChoice::FlowingLight);
}
BENCHMARK(BM_FrameStarlight)->Arg(1)->Arg(2)->ArgName("pxPerDp")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameGradient)->Arg(1)->Arg(2)->ArgName("pxPerDp")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameCopiedBackdrop)->Arg(1)->Arg(2)->ArgName("pxPerDp")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameNewBackdrop)->Arg(1)->Arg(2)->ArgName("pxPerDp")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackgroundStarlight)->Arg(1)->Arg(2)->ArgName("pxPerDp")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackgroundGradient)->Arg(1)->Arg(2)->ArgName("pxPerDp")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// What the scaled copy saves: the picture drawn straight under the cover transform, as a frame
// would without it.
void BM_StarlightUnscaled(benchmark::State& bench) {
  const QImage* picture = pictures::decodedPicture(pictures::StoredPicture::A);
  QImage target(1180, 760, QImage::Format_ARGB32_Premultiplied);
  const float s = std::max(1180.0f / 5120, 760.0f / 2176);
  for (auto _ : bench) {
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate((1180 - 5120 * s) / 2, 0);
    painter.scale(s, s);
    painter.drawImage(0, 0, *picture);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_StarlightUnscaled)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// One step of an interactive resize with picture A, as the dashboard pays it: every iteration is
// a frame at a new size (width and height both change, as when a corner is dragged), laid out and
// painted into the window's image. While the size keeps changing the frames draw the copy made
// for an earlier size under the painter's bilinear filter; the exact copy is rebuilt on the
// picture worker only once the size has been still for a moment, which a drag never gives it
// here. Process CPU time, so the worker's share counts too. BM_ResizeStep is the whole frame,
// BM_ResizeStepBackground the background alone.
template <bool whole>
void resizeStep(benchmark::State& bench) {
  const float pxPerDp = static_cast<float>(bench.range(0));
  Dashboard& d = dashboard();
  theme::detail::setCurrentBackground(theme::BackgroundChoice::StarlightGirl);
  const gui::Size start{static_cast<int>(1180 * pxPerDp), static_cast<int>(760 * pxPerDp)};
  // The window as it was before the drag: its copy made exactly.
  pictures::setPictureWork(pictures::PictureWork::Caller);
  {
    gui::Context ctx = d.start(start, pxPerDp);
    ui::paintBackground(ctx, theme::currentPalette(), theme::currentBackground(), nullptr);
  }
  pictures::setPictureWork(pictures::PictureWork::Worker);
  constexpr int steps = 48;
  QImage target(start.width + steps, start.height + steps, QImage::Format_ARGB32_Premultiplied);
  int step = 0;
  for (auto _ : bench) {
    step = step % steps + 1;
    const gui::Size size{start.width + step, start.height + step / 2};
    gui::Context ctx = d.start(size, pxPerDp);
    if constexpr (whole) d.ui.frame(ctx, std::chrono::system_clock::now());
    else ui::paintBackground(ctx, theme::currentPalette(), theme::currentBackground(), nullptr);
    QPainter painter(&target);
    gui::paint(painter, d.ops, gui::Canvas{size, Color{0, 0, 0, 255}});
    benchmark::DoNotOptimize(target.constBits());
  }
  pictures::setPictureWork(pictures::PictureWork::Caller);
}
void BM_ResizeStep(benchmark::State& s) { resizeStep<true>(s); }
void BM_ResizeStepBackground(benchmark::State& s) { resizeStep<false>(s); }
BENCHMARK(BM_ResizeStep)->Arg(1)->Arg(2)->ArgName("pxPerDp")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeStepBackground)->Arg(1)->Arg(2)->ArgName("pxPerDp")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// What every step of a resize cost when each new size rebuilt the smooth copy at once (the
// copy alone, without the painting).
void BM_StarlightResizing(benchmark::State& bench) {
  const QImage* picture = pictures::decodedPicture(pictures::StoredPicture::A);
  gui::Ops ops;
  int height = 760;
  for (auto _ : bench) {
    ops.reset();
    gui::Context ctx;
    height = height == 760 ? 761 : 760;
    ctx.constraints = gui::Constraints::exact({1180, height});
    ctx.ops = &ops;
    ui::paintCoverImage(picture, ctx);
  }
}
BENCHMARK(BM_StarlightResizing)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Every benchmark but the resize steps paints the settled window: the exact copy for its size.
  korvane::pictures::setPictureWork(korvane::pictures::PictureWork::Caller);
  korvane::pictures::decodePictures(korvane::pictures::DecodeMode::Parallel);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
