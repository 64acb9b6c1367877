// The frame driver: clicks are applied before anything is painted, so their effect shows in the
// same frame; then the background, one Snap, and the window bar above the inset content.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/state.h"
#include "gui/support.h"
#include "theme/appearance.h"
#include "theme/theme.h"
#include "ui/ui.h"

namespace korvane {
namespace {

using gui::OpKind;
using gui::Rect;
using gui::Size;
using gui::testing::drawsInOrder;
using gui::testing::ofKind;

// Each fetch is counted and answered at once with an empty but non-null document, whatever address
// it is given. The counters are atomic because State may fetch in the background while the test
// thread reads them.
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

// Member order matters: the state is built from the feeds, and the UI from the theme and the
// state, so each has to be declared before its user. Destruction then runs the other way round.
struct FrameTest : ::testing::Test {
  static constexpr Size window{1180, 760};
  gui::Theme theme;
  CountingFeeds feeds;
  State state{feeds};
  ui::UI ui{theme, nullptr, nullptr, state};
  gui::testing::Frame frame{window};
  gui::Router router;

  // Theme and background are global, so they are reset before each test to keep one test's clicks
  // out of the next. The palette is synced last because it copies from the theme just applied.
  FrameTest() {
    theme::applyTheme(theme::ThemeChoice::Sky);
    theme::detail::setCurrentBackground(theme::BackgroundChoice::Pure);
    ui.syncPalette();
  }

  // The router is given the finished operations of this frame, so later clicks are resolved
  // against what was drawn last. A click therefore needs one draw before it to have a hit area,
  // and one after it to show its effect.
  void draw() {
    frame.start(window);
    ui.frame(frame.ctx);
    router.frame(frame.ops);
  }

  // Clicks the middle of `target`'s hit area in the last drawn frame, through the router, as the
  // window would.
  void click(const gui::PointerTarget& target) {
    for (const auto& r : ofKind(frame.ops, OpKind::HitArea)) {
      // Targets are told apart by address, and the first matching area is used.
      if (r.op.target != &target) continue;
      const gui::PointF at{static_cast<float>(r.rect.min.x + r.rect.max.x) / 2,
                           static_cast<float>(r.rect.min.y + r.rect.max.y) / 2};
      const auto now = std::chrono::steady_clock::now();
      // A complete click is sent: the pointer arrives, presses and releases at one point and one
      // instant.
      router.dispatch({gui::PointerKind::Move, at, {}, now});
      router.dispatch({gui::PointerKind::Press, at, {}, now});
      router.dispatch({gui::PointerKind::Release, at, {}, now});
      return;
    }
    ADD_FAILURE() << "no hit area for the target in:\n" << gui::describe(frame.ops);
  }

  // A file that cannot be opened gives an empty string, so a setting that was not saved fails the
  // comparison instead of ending the test.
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
    // A rectangle equals its intersection with the content only when it lies wholly inside, so an
    // area straddling the bar's lower edge fails here too.
    EXPECT_EQ(r.rect.intersected(content), r.rect) << gui::describe(r.op, frame.ops);
  }
  EXPECT_EQ(barTargets, 4);  // title area, minimise, maximise, close
  for (std::size_t i = 0; i < ui.srvBtns.size(); ++i) {
    const bool found = std::ranges::any_of(ofKind(frame.ops, OpKind::HitArea),
                                           [&](const auto& r) { return r.op.target == &ui.srvBtns[i]; });
    EXPECT_TRUE(found) << "server button " << i;
  }
}

TEST_F(FrameTest, ThemeClickShowsTheNewPaletteInTheSameFrame) {
  // The fixture starts on Sky, so three clicks go through the other two themes and return to it.
  const theme::ThemeChoice order[] = {theme::ThemeChoice::Candy, theme::ThemeChoice::Mint,
                                      theme::ThemeChoice::Sky};
  draw();
  for (theme::ThemeChoice next : order) {
    SCOPED_TRACE(theme::Label(next));
    click(ui.themeBtn);
    draw();
    ASSERT_EQ(theme::currentTheme(), next);
    const auto& p = *theme::findPalette(next);
    EXPECT_TRUE(drawsInOrder(frame.ops, {{OpKind::Fill, Rect::of(window), p.bg},
                                         {OpKind::Fill, Rect::of({window.width, 32}), p.card}}));
    EXPECT_EQ(theme.palette, (gui::Palette{p.bg, p.text, p.accent, p.buttonText}));
    // Each click must also save the choice, with the background left as it was.
    EXPECT_EQ(appearanceText(), theme::encodeAppearance({next, theme::BackgroundChoice::Pure}));
  }
}

TEST_F(FrameTest, BackgroundClicksStepThroughAllSixAndBack) {
  draw();
  for (int i = 1; i <= 6; ++i) {
    click(ui.backgroundBtn);
    draw();
    // Pure has the value 2, so the first click leads to 3, the fourth wraps to 0 and the sixth is
    // back at 2.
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
  // The documents must be stored by the time this returns, as the next line checks. It also
  // accounts for the first counted call.
  state.refresh(nullptr);  // data for server 0
  ASSERT_NE(state.snapshot().ops, nullptr);
  draw();

  click(ui.srvBtns[0]);  // already selected
  draw();
  // Waiting first lets a fetch started by mistake finish and be counted, so the unchanged 1 means
  // something.
  state.waitIdle();
  EXPECT_EQ(feeds.opsCalls, 1);
  EXPECT_EQ(state.snapshot().srv, 0);
  EXPECT_NE(state.snapshot().ops, nullptr);

  click(ui.srvBtns[2]);
  draw();
  // Read before waiting: the selection changes within the frame and does not depend on the new
  // server's data arriving.
  EXPECT_EQ(state.snapshot().srv, 2);
  state.waitIdle();
  EXPECT_EQ(feeds.opsCalls, 2);
  EXPECT_EQ(feeds.paperCalls, 2);
}

TEST_F(FrameTest, RefreshClickFetchesInTheBackground) {
  draw();
  click(ui.refreshBtn);
  draw();
  // The click only starts the work, so counts and documents can be checked once it has finished.
  state.waitIdle();
  EXPECT_EQ(feeds.opsCalls, 1);
  EXPECT_EQ(feeds.paperCalls, 1);
  EXPECT_NE(state.snapshot().paper, nullptr);
}

TEST_F(FrameTest, SyncPaletteCopiesFourColoursOfEachTheme) {
  for (auto choice : {theme::ThemeChoice::Sky, theme::ThemeChoice::Candy, theme::ThemeChoice::Mint}) {
    theme::applyTheme(choice);
    // The theme is applied directly here and not through a click, so the copy has to be asked for
    // explicitly.
    ui.syncPalette();
    const auto& p = theme::currentPalette();
    EXPECT_EQ(theme.palette, (gui::Palette{p.bg, p.text, p.accent, p.buttonText}))
        << theme::Label(choice);
  }
}

}  // namespace
}  // namespace korvane
