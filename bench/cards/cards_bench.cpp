// What one frame of the positions card (50 open positions, the entry gate) and the equity chart
// (360 points) costs at 1180 px wide: laying both out into the op list, painting that list into
// an image with the program's painter, and the two together. Runs offscreen.
//
//   korvane_cards_bench [--benchmark_filter=...]
#include <cmath>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "state/state.h"
#include "gui/painter.h"
#include "theme/theme.h"
#include "ui/cards.h"
#include "ui/ui.h"

namespace {

using namespace korvane;

struct NoFeeds final : Feeds {
  api::Fetched<api::OpsData> fetchOps(std::string_view) override {
    return {nullptr, api::Error("offline")};
  }
  api::Fetched<api::PaperState> fetchPaper(std::string_view) override {
    return {nullptr, api::Error("offline")};
  }
};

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
  gui::Theme theme;
  NoFeeds feeds;
  State state{feeds};
  ui::UI ui{theme, nullptr, nullptr, state};
  gui::Ops ops;
  Snap snap;
  QImage image;

  explicit Bench(int points) {
    theme::applyTheme(theme::ThemeChoice::Sky);
    ui.syncPalette();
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
    const ui::Style style = ui.style(std::chrono::system_clock::now());
    const int positions = ui::positionsCard(ctx, style, snap.paper.get(), snap.paperErr).size.height;
    auto below = ops.pushOffset({0, positions});
    const int chart =
        ui::chartCard(ctx, style, snap.paper.get(), snap.paperErr, ui.chartHover).size.height;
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

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
