// The body's list: its sections in order with their gaps, the footer naming the selected server,
// the scrollbar strip kept free, lazy layout, and the scroll position across a server switch.
#include <QGuiApplication>
#include <future>
#include <optional>

#include "state/servers.h"
#include "cards_support.h"

namespace korvane::testing {
namespace {

using gui::testing::ofKind;
using gui::testing::Resolved;

std::string footerFor(std::size_t server) {
  return "数据源 " + std::string(servers[server].baseURL) + " · 每 30 秒自动刷新 · Qt 原生渲染";
}

Snap serverSnap(std::int64_t srv) {
  Snap snap;
  snap.srv = srv;
  return snap;
}

struct BodyTest : UiFixture {
  gui::Size window{1180, 2400};
  void layOut(const Snap& snap, float scale = 1) {
    frame.start(window, scale);
    ui::body(frame.ctx, style(), {ui.list, ui.chartHover}, ui::deriveView(snap, now()));
  }
  // Everything drawn but the list's own clip and hit areas and the scrollbar indicator.
  std::vector<Resolved> content() const {
    std::vector<Resolved> out;
    for (const Resolved& r : gui::testing::resolve(frame.ops)) {
      const bool drawn = r.op.kind == OpKind::Fill || r.op.kind == OpKind::Text;
      if (drawn && r.op.color != palette().text.withAlpha(150)) out.push_back(r);
    }
    return out;
  }
  std::vector<Resolved> indicators() const {
    std::vector<Resolved> out;
    for (const Resolved& r : ofKind(frame.ops, OpKind::Fill))
      if (r.op.color == palette().text.withAlpha(150)) out.push_back(r);
    return out;
  }
};

TEST_F(BodyTest, WithoutDataEverySectionWaitsAndTheFooterNamesTheServer) {
  layOut(serverSnap(0));
  EXPECT_TRUE(gui::testing::drawsInOrder(
      frame.ops, {
                     {.kind = OpKind::Text, .text = "双引擎对照"},
                     {.kind = OpKind::Text, .color = palette().muted, .text = "本机 · 暂无数据"},
                     {.kind = OpKind::Text, .color = palette().muted, .text = "对端 · 暂无数据"},
                     {.kind = OpKind::Text, .text = "分级告警"},
                     {.kind = OpKind::Text, .text = "等待运维数据…"},
                     {.kind = OpKind::Text, .text = "当前持仓"},
                     {.kind = OpKind::Text, .text = "权益曲线"},
                     {.kind = OpKind::Text, .text = footerFor(0)},
                 }));
  const DrawnText footer = textNamed(frame.ops, footerFor(0));
  EXPECT_EQ(footer.color, palette().muted);
  EXPECT_EQ(footer.align, gui::TextAlign::Middle);
  EXPECT_EQ(footer.rect.min.x, 0);
  EXPECT_EQ(footer.rect.width(), window.width - 10);

  // All of it fits: no indicator, yet nothing reaches into the 10 dp strip.
  EXPECT_TRUE(indicators().empty());
  for (const Resolved& r : content())
    EXPECT_LE(r.rect.max.x, window.width - 10) << gui::describe(r.op, frame.ops);
}

TEST_F(BodyTest, SectionsStandTheirGapsApart) {
  layOut(serverSnap(2), 2);
  // The accent marks of the four headers, and the cards: the engine pair's two side by side,
  // then the alerts, positions and chart cards.
  std::vector<Rect> marks, cards;
  for (const Resolved& r : ofKind(frame.ops, OpKind::Fill)) {
    if (r.op.color == palette().accent && r.op.radius == 4) marks.push_back(r.rect);
    if (r.op.color == palette().border && r.op.radius == 16) cards.push_back(r.rect);
  }
  ASSERT_EQ(marks.size(), 4u) << gui::describe(frame.ops);
  ASSERT_EQ(cards.size(), 5u) << gui::describe(frame.ops);

  // A header's title sits under its 2 dp top inset; 16 dp separate a card from the next header.
  // (At two pixels per dp a 1180 px window stacks the engine cards.)
  const char* titles[] = {"双引擎对照", "分级告警", "当前持仓", "权益曲线"};
  EXPECT_EQ(textNamed(frame.ops, titles[0]).rect.min.y, 4);
  const int bottoms[] = {cards[1].max.y, cards[2].max.y, cards[3].max.y};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(textNamed(frame.ops, titles[i + 1]).rect.min.y, bottoms[i] + 32 + 4) << titles[i + 1];
  // The header's own 8 dp bottom inset is all there is between it and its card.
  const int headerBottom = std::max(textNamed(frame.ops, titles[1]).rect.max.y, marks[1].max.y);
  EXPECT_EQ(cards[2].min.y, headerBottom + 16);
  // 10 dp under the chart card, the footer; every item spans the width less the strip.
  const DrawnText footer = textNamed(frame.ops, footerFor(2));
  EXPECT_EQ(footer.rect.min.y, cards[4].max.y + 20);
  EXPECT_EQ(cards[2], (Rect{{0, cards[2].min.y}, {window.width - 20, cards[2].max.y}}));
}

TEST_F(BodyTest, LaysOutOnlyWhatTheWindowShowsAndEndsOnTheFooterAnd8dp) {
  // The engine pair without data ends at 128 px, the alerts card's header starts at 144.
  window = {1180, 130};
  layOut(serverSnap(1));
  const auto laid = laidOutTexts(frame.ops);
  auto wasLaidOut = [&](std::string_view text) {
    return std::find(laid.begin(), laid.end(), text) != laid.end();
  };
  EXPECT_TRUE(wasLaidOut("双引擎对照"));
  for (const std::string_view below : {"分级告警", "等待运维数据…", "当前持仓", "权益曲线"})
    EXPECT_FALSE(wasLaidOut(below)) << below;
  EXPECT_FALSE(wasLaidOut(footerFor(1)));

  // The content is taller than the window: the indicator shows, in the strip only.
  const auto bars = indicators();
  ASSERT_EQ(bars.size(), 1u) << gui::describe(frame.ops);
  EXPECT_GE(bars[0].rect.min.x, window.width - 10);
  for (const Resolved& r : content())
    EXPECT_LE(r.rect.max.x, window.width - 10) << gui::describe(r.op, frame.ops);

  // Jumping to the end measures the items passed over; the frame after it lays out only the end.
  ui.list.scrollBy(100000);
  layOut(serverSnap(1));
  layOut(serverSnap(1));
  EXPECT_EQ(textNamed(frame.ops, footerFor(1)).rect.max.y, window.height - 8);
  const auto laidAtEnd = laidOutTexts(frame.ops);
  EXPECT_EQ(std::find(laidAtEnd.begin(), laidAtEnd.end(), "双引擎对照"), laidAtEnd.end());
}

TEST_F(BodyTest, ScrollPositionSurvivesAServerSwitch) {
  window = {1180, 400};
  for (const float distance : {300.0f, 100000.0f}) {
    SCOPED_TRACE(distance);
    ui.list.position = {};
    ui.list.scrollBy(distance);
    layOut(serverSnap(0));
    const gui::ListPosition scrolled = ui.list.position;
    ASSERT_NE(scrolled, gui::ListPosition{});

    // What the frame after a switch sees: another server, its documents cleared.
    layOut(serverSnap(1));
    EXPECT_EQ(ui.list.position, scrolled);
    if (distance > 1000) {
      EXPECT_TRUE(gui::testing::drawsInOrder(frame.ops,
                                             {{.kind = OpKind::Text, .text = footerFor(1)}}));
    }
  }
}

// Feeds with data for every server; server 1's fetches wait until the test lets them through.
struct GatedFeeds final : Feeds {
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();

  void waitIfGated(std::string_view base) {
    if (base == servers[1].baseURL) opened.wait();
  }
  api::Fetched<api::OpsData> fetchOps(std::string_view base) override {
    waitIfGated(base);
    api::OpsData data;
    data.Local = healthySide("node-a");
    data.Peer = healthySide("node-b");
    return {std::make_shared<const api::OpsData>(std::move(data)), std::nullopt};
  }
  api::Fetched<api::PaperState> fetchPaper(std::string_view base) override {
    waitIfGated(base);
    api::PaperState paper;
    for (int i = 0; i < 4; ++i) {
      api::Position position;
      position.ID = std::to_string(i);
      position.Symbol = "BTCUSDT";
      position.Side = "buy";
      paper.Positions.push_back(position);
    }
    for (int i = 0; i < 50; ++i) paper.EquityCurve.push_back({double(i), 1000.0 + i});
    return {std::make_shared<const api::PaperState>(std::move(paper)), std::nullopt};
  }
};

// At the default window size the waiting cards are shorter than the view. The position scrolled
// to before a switch is where the view is again once the new server's data arrive.
TEST(BodyScroll, SurvivesASwitchAtTheDefaultWindowSize) {
  gui::Shaper shaper;
  GatedFeeds feeds;
  State state(feeds);
  ui::UI ui(shaper, nullptr, nullptr, state);
  theme::applyTheme(theme::ThemeChoice::Sky);
  gui::testing::Frame frame{gui::Size{1180, 760}};
  auto drawFrame = [&] {
    frame.start({1180, 760});
    ui.frame(frame.ctx, std::chrono::system_clock::now());
  };
  auto headerTop = [&](std::string_view title) -> std::optional<int> {
    for (const DrawnText& t : drawnTexts(frame.ops))
      if (t.text == title) return t.rect.min.y;
    return std::nullopt;
  };

  state.refresh(nullptr);
  drawFrame();
  ui.list.scrollBy(400);
  drawFrame();
  const gui::ListPosition scrolled = ui.list.position;
  ASSERT_NE(scrolled, gui::ListPosition{});
  const std::optional<int> positionsHeader = headerTop("当前持仓");
  ASSERT_TRUE(positionsHeader);
  EXPECT_FALSE(headerTop("双引擎对照")) << "scrolled past the first header";

  state.switchServer(1, nullptr);
  for (int i = 0; i < 2; ++i) {
    drawFrame();
    // The waiting cards all fit: the view shows them from the top, with no scrollbar.
    EXPECT_TRUE(headerTop("双引擎对照"));
    EXPECT_TRUE(headerTop(footerFor(1)));
    EXPECT_EQ(ui.list.position, scrolled);
  }

  feeds.gate.set_value();
  state.waitIdle();
  ASSERT_NE(state.snapshot().paper, nullptr);
  drawFrame();
  EXPECT_EQ(ui.list.position, scrolled);
  EXPECT_EQ(headerTop("当前持仓"), positionsHeader);
  EXPECT_FALSE(headerTop("双引擎对照"));
}

}  // namespace
}  // namespace korvane::testing
