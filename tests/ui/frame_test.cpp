// The frame driver: clicks are applied before anything is painted, so their effect shows in the
// same frame; then the background, one Snap, and the window bar above the inset content.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pictures/pictures.h"
#include "state/file_feeds.h"
#include "state/state.h"
#include "gui/support.h"
#include "theme/appearance.h"
#include "theme/theme.h"
#include "state/servers.h"
#include "ui/ui.h"
#include "own_config.h"

namespace korvane {
namespace {

using gui::OpKind;
using gui::Rect;
using gui::Size;
using gui::testing::drawsInOrder;
using gui::testing::ofKind;

struct CountingFeeds final : Feeds {
  std::atomic<int> opsCalls{0};
  std::atomic<int> paperCalls{0};
  api::Fetched<api::OpsData> fetchOps(std::string_view) override {
    ++opsCalls;
    return {std::make_shared<const api::OpsData>(), std::nullopt};
  }
  api::Fetched<api::PaperState> fetchPaper(std::string_view) override {
    ++paperCalls;
    return {std::make_shared<const api::PaperState>(), std::nullopt};
  }
};

struct FrameTest : ::testing::Test {
  static constexpr Size window{1180, 760};
  testing::OwnConfigDir config;  // first: the clicks below write the appearance file
  gui::Shaper shaper;
  CountingFeeds feeds;
  State state{feeds};
  ui::UI ui{shaper, nullptr, nullptr, state};
  gui::testing::Frame frame{window};
  gui::Router router;

  FrameTest() {
    theme::applyTheme(theme::ThemeChoice::Sky);
    theme::detail::setCurrentBackground(theme::BackgroundChoice::Pure);
  }

  // Whether a frame short enough to scroll draws its scrollbar in `color` (at alpha 150, in the
  // body's 10 dp strip, right of every card). Draws that frame.
  bool drawsScrollbarIn(Color color) {
    draw({}, {window.width, 300});
    const int strip = window.width - 14 - 10;  // the window's inset, then the strip
    return std::ranges::any_of(ofKind(frame.ops, OpKind::Fill), [&](const auto& r) {
      return r.op.color == color.withAlpha(150) && r.rect.min.x >= strip &&
             r.rect.max.x <= window.width - 14;
    });
  }

  void draw(std::vector<gui::KeyPress> keys = {}, Size size = window) {
    frame.start(size);
    frame.ctx.keys = keys;
    ui.frame(frame.ctx, std::chrono::system_clock::now());
    router.frame(frame.ops);
  }

  void click(const gui::PointerTarget& target) {
    gui::testing::click(router, frame.ops, target);
  }

  std::string appearanceText() const {
    std::ifstream in(theme::appearancePath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(FrameTest, BackgroundThenWindowBarThenContentInsetBelowIt) {
  draw();
  const auto& p = theme::currentPalette();
  const int bar = 32;
  EXPECT_TRUE(drawsInOrder(frame.ops, {{OpKind::Fill, Rect::of(window), p.bg},
                                       {OpKind::Fill, Rect::of({window.width, bar}), p.card},
                                       {.kind = OpKind::Text, .color = p.text, .text = "Korvane · 总控"}}));
  // The bar's three action buttons, and nothing of the top bar or body above the bar or outside
  // the 14 dp inset.
  const Rect content{{14, bar + 14}, {window.width - 14, window.height - 14}};
  int barTargets = 0;
  for (const auto& r : ofKind(frame.ops, OpKind::HitArea)) {
    if (r.rect.max.y <= bar) {
      ++barTargets;
      continue;
    }
    EXPECT_EQ(r.rect.intersected(content), r.rect) << gui::describe(r.op, frame.ops);
  }
  EXPECT_EQ(barTargets, 4);  // title area, minimise, maximise, close
  for (std::size_t i = 0; i < ui.controls.srvBtns.size(); ++i) {
    const bool found = std::ranges::any_of(ofKind(frame.ops, OpKind::HitArea),
                                           [&](const auto& r) { return r.op.target == &ui.controls.srvBtns[i]; });
    EXPECT_TRUE(found) << "server button " << i;
  }
}

TEST_F(FrameTest, ThemeClickShowsTheNewPaletteInTheSameFrame) {
  const theme::ThemeChoice order[] = {theme::ThemeChoice::Candy, theme::ThemeChoice::Mint,
                                      theme::ThemeChoice::Sky};
  draw();
  for (theme::ThemeChoice next : order) {
    SCOPED_TRACE(theme::Label(next));
    click(ui.controls.themeBtn);
    draw();
    ASSERT_EQ(theme::currentTheme(), next);
    const auto& p = *theme::findPalette(next);
    EXPECT_TRUE(drawsInOrder(frame.ops, {{OpKind::Fill, Rect::of(window), p.bg},
                                         {OpKind::Fill, Rect::of({window.width, 32}), p.card}}));
    // The body's scrollbar follows the theme too.
    EXPECT_TRUE(drawsScrollbarIn(p.text));
    EXPECT_EQ(appearanceText(), theme::encodeAppearance({next, theme::BackgroundChoice::Pure}));
  }
}

TEST_F(FrameTest, BackgroundClicksStepThroughAllSixAndBack) {
  draw();
  for (int i = 1; i <= 6; ++i) {
    click(ui.controls.backgroundBtn);
    draw();
    const auto shown = static_cast<theme::BackgroundChoice>((2 + i) % 6);
    SCOPED_TRACE(theme::Label(shown));
    ASSERT_EQ(theme::currentBackground(), shown);
    EXPECT_EQ(ofKind(frame.ops, OpKind::Gradient).size(),
              shown == theme::BackgroundChoice::FlowingLight ? 1u : 0u);
    EXPECT_EQ(appearanceText(), theme::encodeAppearance({theme::ThemeChoice::Sky, shown}));
  }
  EXPECT_EQ(theme::currentBackground(), theme::BackgroundChoice::Pure);
}

TEST_F(FrameTest, ServerClicksSwitchOnlyToAnotherServer) {
  state.refresh(nullptr);  // data for server 0
  ASSERT_NE(state.snapshot().ops, nullptr);
  draw();

  click(ui.controls.srvBtns[0]);  // already selected
  draw();
  state.waitIdle();
  EXPECT_EQ(feeds.opsCalls, 1);
  EXPECT_EQ(state.snapshot().srv, 0);
  EXPECT_NE(state.snapshot().ops, nullptr);

  click(ui.controls.srvBtns[2]);
  draw();
  EXPECT_EQ(state.snapshot().srv, 2);
  state.waitIdle();
  EXPECT_EQ(feeds.opsCalls, 2);
  EXPECT_EQ(feeds.paperCalls, 2);
}

TEST_F(FrameTest, RefreshClickFetchesInTheBackground) {
  draw();
  click(ui.controls.refreshBtn);
  draw();
  state.waitIdle();
  // The selected server's two documents, and the ops documents of the two it watches.
  EXPECT_EQ(feeds.opsCalls, 3);
  EXPECT_EQ(feeds.paperCalls, 1);
  EXPECT_NE(state.snapshot().paper, nullptr);
}

// The card of a server button shows once the pointer has rested on it for 400 ms, under the
// button, with that server's last ops outcome, and goes when the pointer leaves.
TEST_F(FrameTest, ServerCardShowsOnceThePointerRestsAndGoesWhenItLeaves) {
  state.storeWatched(2, {nullptr, api::Error("HTTP 500")});
  draw();
  const auto areas = ofKind(frame.ops, OpKind::HitArea);
  const auto area = std::ranges::find_if(areas, [&](const auto& r) {
    return r.op.target == &ui.controls.srvBtns[2];
  });
  ASSERT_NE(area, areas.end());
  const Rect button = area->rect;
  const gui::PointF centre{(button.min.x + button.max.x) / 2.0F, (button.min.y + button.max.y) / 2.0F};
  const std::string url(servers[2].baseURL);
  const auto cardTexts = [&] {
    std::vector<gui::testing::Resolved> found;
    for (const auto& r : ofKind(frame.ops, OpKind::Text)) {
      const std::string& text = frame.ops.textAt(r.op.index).text;
      if (r.rect.min.y >= button.max.y && r.rect.min.y < button.max.y + 200 &&
          (text == url || text.starts_with("已更新 ") || text == "数据源 · 运维接口不可达" || text == "严重"))
        found.push_back(r);
    }
    return found;
  };
  const auto now = std::chrono::steady_clock::now();
  struct Step {
    const char* name;
    gui::PointerEvent event;
    bool card;
  };
  const Step steps[] = {
      {"the pointer arrives", {gui::PointerKind::Move, centre, {}, now}, false},
      {"it has rested 400 ms", {gui::PointerKind::Move, centre, {}, now - ui::UI::cardDelay}, true},
      {"it moves on the button", {gui::PointerKind::Move, {centre.x + 1, centre.y}, {}, now}, false},
      {"and rests again", {gui::PointerKind::Move, centre, {}, now - std::chrono::seconds(1)}, true},
      {"it leaves", {gui::PointerKind::Leave, {}, {}, now}, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    router.dispatch(step.event);
    draw();
    const auto texts = cardTexts();
    EXPECT_EQ(texts.size(), step.card ? 4u : 0u) << gui::describe(frame.ops);
    for (const auto& r : texts) EXPECT_GE(r.rect.min.x, button.min.x);
  }
}

gui::KeyPress key(char c, bool ctrl = false, bool alt = false) {
  return {gui::Key::Character, c, ctrl, alt};
}
gui::KeyPress key(gui::Key k) { return {k, 0, false, false}; }

TEST(KeyCommands, EachKeyStandsForItsControl) {
  using Jump = ui::KeyCommands::Jump;
  struct Case {
    const char* name;
    std::vector<gui::KeyPress> keys;
    ui::KeyCommands want;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"F5 and Ctrl+R refresh", {key(gui::Key::F5)}, {.refresh = true}},
      {"Ctrl+R", {key('R', true)}, {.refresh = true}},
      {"R alone does nothing", {key('R')}, {}},
      {"Ctrl+W closes", {key('W', true)}, {.close = true}},
      {"W alone does nothing", {key('W')}, {}},
      {"1 2 3 select, in order", {key('3'), key('1'), key('2')}, {.servers = {2, 0, 1}}},
      {"0 and 4 are no servers", {key('0'), key('4')}, {}},
      {"Ctrl+1 is not a server key", {key('1', true)}, {}},
      {"T and B step once per press", {key('T'), key('B'), key('T')}, {.themeSteps = 2, .backgroundSteps = 1}},
      {"Alt+T is not the theme key", {key('T', false, true)}, {}},
      {"Ctrl+T is not either", {key('T', true)}, {}},
      {"lines and pages", {key(gui::Key::Down), key(gui::Key::Down), key(gui::Key::Up), key(gui::Key::PageDown)},
       {.lines = 1, .pages = 1}},
      {"Home drops the steps before it", {key(gui::Key::Down), key(gui::Key::Home), key(gui::Key::PageUp)},
       {.jump = Jump::Start, .pages = -1}},
      {"End", {key(gui::Key::PageUp), key(gui::Key::End)}, {.jump = Jump::End}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ui::KeyCommands got = ui::keyCommands(c.keys);
    EXPECT_EQ(got.close, c.want.close);
    EXPECT_EQ(got.servers, c.want.servers);
    EXPECT_EQ(got.refresh, c.want.refresh);
    EXPECT_EQ(got.themeSteps, c.want.themeSteps);
    EXPECT_EQ(got.backgroundSteps, c.want.backgroundSteps);
    EXPECT_EQ(got.jump, c.want.jump);
    EXPECT_EQ(got.lines, c.want.lines);
    EXPECT_EQ(got.pages, c.want.pages);
  }
}

// A key's effect shows in the frame that handles it, as its control's click does, with the same
// appearance-file writes.
TEST_F(FrameTest, KeysActInTheirOwnFrameAsTheirControlsDo) {
  state.refresh(nullptr);
  draw();
  draw({key('T')});
  EXPECT_EQ(theme::currentTheme(), theme::ThemeChoice::Candy);
  const auto& candy = *theme::findPalette(theme::ThemeChoice::Candy);
  EXPECT_TRUE(drawsInOrder(frame.ops, {{OpKind::Fill, Rect::of(window), candy.bg}}));
  EXPECT_TRUE(drawsScrollbarIn(candy.text));
  EXPECT_EQ(appearanceText(), theme::encodeAppearance({theme::ThemeChoice::Candy, theme::BackgroundChoice::Pure}));
  // A click and a key in one frame: two steps.
  click(ui.controls.backgroundBtn);
  draw({key('B')});
  EXPECT_EQ(theme::currentBackground(), theme::BackgroundChoice::CoralSunset);
  EXPECT_EQ(appearanceText(),
            theme::encodeAppearance({theme::ThemeChoice::Candy, theme::BackgroundChoice::CoralSunset}));

  draw({key('3')});
  EXPECT_EQ(state.snapshot().srv, 2);
  state.waitIdle();
  EXPECT_EQ(feeds.opsCalls, 2);
  draw({key(gui::Key::F5)});
  state.waitIdle();
  draw({key('R', true)});
  state.waitIdle();
  // Each refresh: the selected server's ops document and those of the two servers it watches.
  EXPECT_EQ(feeds.opsCalls, 2 + 2 * 3);
}

TEST_F(FrameTest, ScrollKeysMoveTheBody) {
  const Size small{1180, 420};
  draw({}, small);
  ASSERT_EQ(ui.list.position.first, 0);
  auto scrolledBy = [](const gui::ListPosition& p) { return p.first * 100000 + p.offset; };
  draw({key(gui::Key::Down)}, small);
  const int line = scrolledBy(ui.list.position);
  EXPECT_GT(line, 0);
  draw({key(gui::Key::Up)}, small);
  EXPECT_EQ(scrolledBy(ui.list.position), 0);
  draw({key(gui::Key::End)}, small);
  const int end = scrolledBy(ui.list.position);
  EXPECT_GT(end, line);
  draw({key(gui::Key::Down)}, small);
  EXPECT_EQ(scrolledBy(ui.list.position), end) << "past the end";
  draw({key(gui::Key::PageUp)}, small);
  EXPECT_LT(scrolledBy(ui.list.position), end);
  draw({key(gui::Key::Home)}, small);
  EXPECT_EQ(scrolledBy(ui.list.position), 0);
  draw({key(gui::Key::PageDown)}, small);
  EXPECT_GT(scrolledBy(ui.list.position), line);
}

// The scrollbar takes its colour from the frame's Style, like everything else: each theme's text
// colour from the first frame drawn in it, with nothing to keep in step.
TEST_F(FrameTest, ScrollbarIsDrawnInEachThemesTextColour) {
  for (auto choice : {theme::ThemeChoice::Sky, theme::ThemeChoice::Candy, theme::ThemeChoice::Mint}) {
    theme::applyTheme(choice);
    EXPECT_TRUE(drawsScrollbarIn(theme::currentPalette().text)) << theme::Label(choice);
  }
}

// The window keeps its frames' backdrop (background and card surfaces) and copies it under the
// next frames' content: what it shows must be the frame painted whole, in every theme and kind of
// background, at 1x and 2x, with every card full.
TEST(FrameBackdrop, KeptBackdropShowsTheFramePaintedWhole) {
  testing::OwnConfigDir config;
  const std::filesystem::path dir(KORVANE_FIXTURES_DIR);
  FixedFeeds feeds = FixedFeeds::fromFiles((dir / "ops_warnings.json").string(),
                                           (dir / "paper_typical.json").string());
  ASSERT_FALSE(feeds.ops().err || feeds.paper().err);
  gui::Shaper shaper;
  State state{feeds};
  state.refresh(nullptr);
  ui::UI ui{shaper, nullptr, nullptr, state};
  pictures::setPictureWork(pictures::PictureWork::Caller);
  const auto now = std::chrono::system_clock::now();
  for (const auto theme : {theme::ThemeChoice::Sky, theme::ThemeChoice::Candy, theme::ThemeChoice::Mint})
    for (const auto background : {theme::BackgroundChoice::Pure, theme::BackgroundChoice::FlowingLight,
                                  theme::BackgroundChoice::StarlightGirl})
      for (const float scale : {1.0F, 2.0F}) {
        SCOPED_TRACE(std::string(theme::Label(theme)) + " " + std::string(theme::Label(background)) +
                     " " + std::to_string(scale));
        theme::applyTheme(theme);
        theme::detail::setCurrentBackground(background);
        const Size size{static_cast<int>(1180 * scale), static_cast<int>(760 * scale)};
        gui::testing::Frame frame(size, scale);
        QImage shown(size.width, size.height, QImage::Format_ARGB32_Premultiplied);
        bool kept = false;
        // Like the window's backing store, the target keeps each frame's pixels for the next: the
        // backdrop is restored only where the last frame's content or this one's lies. The last
        // frame is an hour and a minute later, so its times and ages differ.
        shown.fill(Qt::magenta);
        for (int i = 0; i < 3; ++i) {
          frame.start(size, scale);
          ui.frame(frame.ctx, i < 2 ? now : now + std::chrono::minutes(61));
          QPainter painter(&shown);
          kept = gui::paint(painter, frame.ops, gui::Canvas{size, Color{0, 0, 0, 255}, 1});
        }
        EXPECT_TRUE(kept);
        const QImage whole = gui::testing::paintToImage(frame.ops, size, Qt::black);
        EXPECT_TRUE(shown == whole);
      }
}

}  // namespace
}  // namespace korvane
