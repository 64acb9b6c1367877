#pragma once
// A UI to lay cards and bars out with, without a window: the real shaper, a State whose feeds
// never answer with data, the palette of theme 0, and a frame of ops to read.
#include <chrono>
#include <string_view>

#include <gtest/gtest.h>

#include "state/file_feeds.h"
#include "state/state.h"
#include "gui/support.h"
#include "theme/theme.h"
#include "ui/cards.h"
#include "ui/ui.h"
#include "ui/view.h"

namespace korvane::testing {

struct UiFixture : ::testing::Test {
  gui::Shaper shaper;
  // Tests drive the cards through Snaps: every fetch fails at once.
  FixedFeeds feeds = FixedFeeds::failing("offline");
  State state{feeds};
  ui::UI ui{shaper, nullptr, nullptr, state};
  gui::testing::Frame frame{gui::Size{1180, 760}};

  UiFixture() {
    theme::applyTheme(theme::ThemeChoice::Sky);
  }
  const theme::themeSpec& palette() const { return theme::currentPalette(); }
  // What a frame hands its cards: the shaper and the current palette.
  ui::Style style() const { return ui.style(); }
  // The frame's time the view model is derived at.
  static std::chrono::system_clock::time_point now() { return std::chrono::system_clock::now(); }
};

}  // namespace korvane::testing
