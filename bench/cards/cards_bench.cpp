// What one frame of the positions card (50 open positions, the entry gate) and the equity chart
// (360 points) costs at 1180 px wide: laying both out into the op list, painting that list into
// an image with the program's painter, and the two together; and what deriving a whole frame's
// view model costs (BM_DeriveView). Runs offscreen.
//
//   korvane_cards_bench [--benchmark_filter=...]
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "state/file_feeds.h"
#include "state/state.h"
#include "gui/painter.h"
#include "theme/theme.h"
#include "ui/cards.h"
#include "ui/ui.h"
#include "ui/view.h"

// Every allocation of the program, for BM_DeriveView's count.
std::atomic<std::uint64_t> allocations{0};

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace korvane;

std::shared_ptr<const api::PaperState> stationPaper(int positions, int points) {
  auto paper = std::make_shared<api::PaperState>();
  paper->Account = {10234.56, -12.5, 431.2};
  paper->Stats.NTrades.value = 128;
  paper->Stats.WinRate = 0.58;
  paper->Engine.StrategyVersion = "grid-v7.2";
  api::NextLevel& gate = paper->Engine.NextLevs["BTCUSDT"];
  gate.Direction = "long";
  gate.GateReason = "funding above side max";
  gate.TrendPass.value = true;
  gate.FundingRate = 0.00012;
  gate.FundingSideMax = 0.0001;
  gate.QualityGate.ByDirection["long"] = {api::FlexCount{57}, 0.61, 0.0834};
  const char* sides[] = {"buy", "sell", " Long ", "short", "hold"};
  for (int i = 0; i < positions; ++i) {
    api::Position p;
    p.Symbol = i % 3 == 0 ? "BTCUSDT" : i % 3 == 1 ? "ETHUSDT" : "SOLUSDT";
    p.Side = sides[i % 5];
    p.Mode = i % 4 == 0 ? "spot" : "perp";
    p.Lev = 1 + i % 20;
    p.Entry = 64000 + 37.25 * i;
    p.SL = i % 7 == 0 ? 0 : p.Entry * 0.98;
    p.TP = p.Entry * 1.03;
    p.Upnl = 25.0 * std::sin(i);
    paper->Positions.push_back(std::move(p));
  }
  for (int i = 0; i < points; ++i)
    paper->EquityCurve.push_back({1.7e9 + 60.0 * i, 10000 + 300 * std::sin(i / 17.0) + i});
  return paper;
}

struct Bench {
  gui::Shaper shaper;
  FixedFeeds feeds = FixedFeeds::failing("offline");
  State state{feeds};
  ui::UI ui{shaper, nullptr, nullptr, state};
  gui::Ops ops;
  Snap snap;
  QImage image;

  explicit Bench(int points) {
    theme::applyTheme(theme::ThemeChoice::Sky);
    snap.paper = stationPaper(50, points);
    const gui::Size size = layOut();
    image = QImage(size.width, size.height, QImage::Format_ARGB32_Premultiplied);
  }

  // Both cards, one under the other, as the body's list lays them out.
  gui::Size layOut() {
    ops.reset();
    gui::Context ctx;
    ctx.ops = &ops;
    ctx.constraints = {{1180, 0}, {1180, gui::Constraints::infinity}};
    const ui::Style style = ui.style();
    const int positions =
        ui::positionsCard(ctx, style, ui::derivePositions(snap.paper.get(), snap.paperErr))
            .size.height;
    auto below = ops.pushOffset({0, positions});
    const int chart =
        ui::chartCard(ctx, style, ui::deriveChart(snap.paper.get(), snap.paperErr), ui.chartHover)
            .size.height;
    below.pop();
    return {1180, positions + chart};
  }
  void paint() {
    image.fill(theme::currentPalette().bg.rgba());
    QPainter painter(&image);
    gui::paint(painter, ops);
  }
};

void BM_Layout(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(b.layOut());
  state.counters["ops"] = static_cast<double>(b.ops.ops().size());
}
BENCHMARK(BM_Layout)->Arg(360)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_Paint(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    b.paint();
    benchmark::DoNotOptimize(b.image.constBits());
  }
}
BENCHMARK(BM_Paint)->Arg(360)->Unit(benchmark::kMicrosecond);

void BM_Frame(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    b.layOut();
    b.paint();
    benchmark::DoNotOptimize(b.image.constBits());
  }
  state.counters["height_px"] = b.image.height();
}
BENCHMARK(BM_Frame)->Arg(360)->Unit(benchmark::kMicrosecond);

// Both hosts with an engine, a watchdog, bans and freshness, and warnings to raise: the ops side
// of a busy frame.
std::shared_ptr<const api::OpsData> stationOps() {
  auto ops = std::make_shared<api::OpsData>();
  for (auto* side : {&ops->Local, &ops->Peer}) {
    api::OpsSide s;
    s.Host = "node-a";
    s.Version = "v3.4.1";
    s.Runtime = "py3.12";
    s.Engine = api::Engine{};
    s.Engine->Equity = 10234.56;
    s.Engine->Upnl = -12.5;
    s.Engine->DrawdownPct = 13.2;
    s.Engine->WinRate = 0.58;
    s.Engine->NTrades.value = 128;
    s.Engine->Positions.value = 3;
    s.Watchdog = api::Watchdog{};
    s.Watchdog->T = 1.7e9;
    s.F2b = api::F2BStats{};
    s.F2b->Total.value = 12;
    s.DiskPct = 83.5;
    s.Fresh = api::Freshness{.NewsAgeS = 1200, .SnapshotAgeS = 40};
    *side = std::move(s);
  }
  return ops;
}

// The whole frame's view model from a Snap with both documents: 5 positions, 360 of 5000 points.
// Also counts the heap allocations of one derivation.
void BM_DeriveView(benchmark::State& state) {
  Snap snap;
  snap.ops = stationOps();
  snap.paper = stationPaper(5, 5000);
  snap.lastFetch = std::chrono::system_clock::now();
  const auto now = std::chrono::system_clock::now();
  const std::uint64_t before = allocations.load(std::memory_order_relaxed);
  benchmark::DoNotOptimize(ui::deriveView(snap, now));
  state.counters["allocations"] =
      static_cast<double>(allocations.load(std::memory_order_relaxed) - before);
  for (auto _ : state) benchmark::DoNotOptimize(ui::deriveView(snap, now));
}
BENCHMARK(BM_DeriveView)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
