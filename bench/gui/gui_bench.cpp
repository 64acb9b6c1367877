// Layout and paint of a synthetic dashboard-sized frame: a window bar, a scrolling column with a
// chart card (a 360-point filled and stroked path) and cards of key-value rows, about 200 labels
// in view,
// at 1180 × 760 dp, at 1× and 2× pixel density. Layout runs warm (as every frame after the first
// does: the shaping cache is full); a cold variant shows the cost of shaping everything.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "gui/decorations.h"
#include "gui/list.h"
#include "gui/painter.h"

namespace korvane::gui {
namespace {

constexpr Color bg{11, 16, 24, 255}, card{255, 255, 255, 20}, border{60, 70, 90, 255},
    text{230, 235, 240, 255}, muted{140, 150, 160, 255}, accent{90, 160, 255, 255};

// Shaper, decorations and list live across frames, so a second frame() on the same object reuses
// what the first left in them. The row strings are built once and copied into labels during
// layout.
struct Dashboard {
  Shaper shaper;
  Decorations decorations;
  List list;
  std::vector<std::string> keys, values;

  Dashboard() {
    // Eight cards of 40 rows use indices 0 to 319; the list's first item is the chart and takes
    // none. Row 101 gets 1000 + 101 × 37 = 4737 and 101 % 100 = 1, hence "4737.1 USDT".
    for (int i = 0; i < 8 * 40; ++i) {
      keys.push_back("指标 " + std::to_string(i) + " · metric");
      values.push_back(std::to_string(1000 + i * 37) + "." + std::to_string(i % 100) + " USDT");
    }
  }

  Label lbl(std::string s, Sp size, Color c, Typeface face = Typeface::Proportional) {
    return Label{.text = std::move(s), .size = size, .color = c, .face = face, .shaper = &shaper};
  }

  // A card: content inset 14 dp, measured, then the border and fill behind it.
  template <class W>
  Dimensions cardOf(Context& ctx, W&& content) {
    // The content's size is known only after its layout, yet the background has to lie beneath it.
    // Its operations are therefore recorded aside, the two rectangles are emitted at the measured
    // size, and call.add then puts the content on top.
    auto macro = ctx.ops->record();
    const Dimensions d = fullWidth(ctx, [&](Context& c) { return Inset::uniform(14)(c, content); });
    const Call call = macro.stop();
    const int b = ctx.dp(1);
    ctx.ops->fillRoundedRect(Rect::of(d.size), ctx.dp(8), border);
    // Inset by the border's width with the radius reduced by the same 1 dp, so both corner arcs
    // share a centre: at 2×, 2 px in, with radii 16 and 14.
    ctx.ops->fillRoundedRect(Rect{{b, b}, {d.size.width - b, d.size.height - b}}, ctx.dp(7), card);
    call.add(*ctx.ops);
    return d;
  }

  Dimensions kvRows(Context& ctx, int from, int count) {
    std::vector<FlexChild> rows;
    std::vector<std::function<Dimensions(Context&)>> widgets;
    widgets.reserve(static_cast<std::size_t>(count));
    for (int i = from; i < from + count; ++i) {
      widgets.emplace_back([this, i](Context& c) {
        return Inset{.top = 3, .bottom = 3}(c, [&](Context& row) {
          return fullWidth(row, [&](Context& r) {
            return Flex{.spacing = Spacing::Between, .alignment = Alignment::Middle}.layout(
                r, rigid(lbl(keys[static_cast<std::size_t>(i)], 12, muted)),
                rigid(lbl(values[static_cast<std::size_t>(i)], 12, text, Typeface::Monospace)));
          });
        });
      });
    }
    // A second pass, once widgets has stopped growing, so the functions the rows refer to keep
    // their addresses; the vector also outlives the layout call.
    for (auto& w : widgets) rows.push_back({false, 0, WidgetRef(w)});
    return Flex{.axis = Axis::Vertical}.layout(ctx, rows);
  }

  Dimensions chart(Context& ctx) {
    return cardOf(ctx, [&](Context& c) {
      const int w = c.constraints.max.x, h = c.dp(160);
      // 360 points leave 359 gaps, so point 359 lands on the right edge.
      const float step = static_cast<float>(w) / 359;
      // The product of sine and cosine stays within ±1, which keeps the curve between 0.15 h and
      // 0.85 h: 24 to 136 for a height of 160.
      auto y = [&](int i) { return static_cast<float>(h) * (0.5f + 0.35f * std::sin(i * 0.05f) * std::cos(i * 0.013f)); };
      PathBuilder area = c.ops->beginPath().moveTo({0, static_cast<float>(h)});
      for (int i = 0; i < 360; ++i) area.lineTo({i * step, y(i)});
      area.lineTo({static_cast<float>(w), static_cast<float>(h)}).close();
      c.ops->fillPath(area.end(), accent.withAlpha(40));
      // A second, open path: stroking the closed area would also draw a line down both sides and
      // along the bottom.
      PathBuilder line = c.ops->beginPath().moveTo({0, y(0)});
      for (int i = 1; i < 360; ++i) line.lineTo({i * step, y(i)});
      c.ops->strokePath(line.end(), static_cast<float>(c.dp(2)), accent);
      return Dimensions{{w, h}, 0};
    });
  }

  void frame(Context& ctx) {
    ctx.ops->fillRect(Rect::of({ctx.constraints.max.x, ctx.constraints.max.y}), bg);
    ctx.ops->linearGradient(Rect::of({ctx.constraints.max.x, ctx.constraints.max.y}), {0, 0},
                            accent.withAlpha(30), {0, static_cast<float>(ctx.constraints.max.y)},
                            bg.withAlpha(0));
    Flex{.axis = Axis::Vertical}.layout(
        ctx,
        rigid([&](Context& c) {
          return decorations.layout(c, {.title = "Korvane · 总控", .background = card, .iconColor = text,
                                        .titleColor = text, .shaper = &shaper});
        }),
        flexed(1, [&](Context& c) {
          return Inset::uniform(14)(c, [&](Context& body) {
            // The chart, then eight cards of five columns of eight rows; the list lays out
            // what shows: the chart and two and a half cards.
            return list.layout(body, text, 9, [&](Context& item, int i) {
              if (i == 0) return Inset{.bottom = 12}(item, [&](Context& c2) { return chart(c2); });
              // Card i = 3 starts at row 80, and its column k = 2 shows rows 96 to 103. The last
              // card's last column ends at 319, the final row built.
              const int first = (i - 1) * 40;
              return Inset{.bottom = 12}(item, [&](Context& c2) {
                return cardOf(c2, [&](Context& c3) {
                  auto column = [&](int k) {
                    // first and k are copied, since k is gone once column returns and the widget
                    // runs later.
                    return flexed(1, [this, first, k](Context& c4) {
                      return Inset{.right = 12}(c4, [&](Context& c5) { return kvRows(c5, first + k * 8, 8); });
                    });
                  };
                  return Flex{}.layout(c3, column(0), column(1), column(2), column(3), column(4));
                });
              });
            });
          });
        }));
  }
};

Context contextFor(Ops& ops, float density) {
  // Drops the previous frame's operations, so that ops holds one frame at a time.
  ops.reset();
  Context ctx;
  ctx.constraints = Constraints::exact({static_cast<int>(1180 * density), static_cast<int>(760 * density)});
  ctx.pxPerDp = ctx.pxPerSp = density;
  ctx.ops = &ops;
  return ctx;
}

void layoutWarm(benchmark::State& state) {
  const float density = static_cast<float>(state.range(0));
  Dashboard d;
  Ops ops;
  Context ctx = contextFor(ops, density);
  // This untimed frame fills the shaping cache, so even the first measured iteration is warm.
  d.frame(ctx);
  for (auto _ : state) {
    ctx = contextFor(ops, density);
    d.frame(ctx);
    benchmark::DoNotOptimize(ops.ops().data());
  }
  state.counters["ops"] = static_cast<double>(ops.ops().size());
}
BENCHMARK(layoutWarm)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void layoutCold(benchmark::State& state) {
  const float density = static_cast<float>(state.range(0));
  Ops ops;
  for (auto _ : state) {
    // Built inside the timed loop, so creating and destroying its 640 strings counts towards the
    // result along with the shaping.
    Dashboard d;  // a fresh shaper: every label is shaped
    Context ctx = contextFor(ops, density);
    d.frame(ctx);
  }
}
BENCHMARK(layoutCold)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void paintFrame(benchmark::State& state) {
  const float density = static_cast<float>(state.range(0));
  Dashboard d;
  Ops ops;
  Context ctx = contextFor(ops, density);
  d.frame(ctx);
  QImage image(ctx.constraints.max.x, ctx.constraints.max.y, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // The painter is destroyed at the end of each iteration, which ends painting on the image
    // before the next one begins. The image needs no clearing, as the frame's first operation
    // covers it with the opaque bg.
    QPainter painter(&image);
    paint(painter, ops);
  }
  state.counters["labels"] = 0;
  int texts = 0;
  ops.walk([&](const Op& op, Point) { texts += op.kind == OpKind::Text ? 1 : 0; });
  state.counters["labels"] = texts;
}
BENCHMARK(paintFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void layoutAndPaint(benchmark::State& state) {
  const float density = static_cast<float>(state.range(0));
  Dashboard d;
  Ops ops;
  Context ctx = contextFor(ops, density);
  d.frame(ctx);
  QImage image(ctx.constraints.max.x, ctx.constraints.max.y, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    ctx = contextFor(ops, density);
    d.frame(ctx);
    QPainter painter(&image);
    paint(painter, ops);
  }
}
BENCHMARK(layoutAndPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane::gui

int main(int argc, char** argv) {
  // Has to precede the QGuiApplication, whose constructor picks the platform plugin; a value
  // already set by the caller wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
