#include <algorithm>
#include <cstdint>
#include <optional>

#include "gui/window.h"
#include "theme/appearance.h"
#include "theme/theme.h"
#include "ui/cards.h"
#include "ui/ui.h"

namespace korvane::ui {

KeyCommands keyCommands(std::span<const gui::KeyPress> keys) {
  KeyCommands commands;
  for (const gui::KeyPress& key : keys) {
    if (key.alt) continue;
    switch (key.key) {
      case gui::Key::Character:
        if (key.ctrl) {
          if (key.character == 'W') commands.close = true;
          if (key.character == 'R') commands.refresh = true;
        } else if (key.character >= '1' && key.character <= '3') {
          commands.servers.push_back(key.character - '1');
        } else if (key.character == 'T') {
          ++commands.themeSteps;
        } else if (key.character == 'B') {
          ++commands.backgroundSteps;
        }
        break;
      case gui::Key::F5: commands.refresh = true; break;
      case gui::Key::Up: --commands.lines; break;
      case gui::Key::Down: ++commands.lines; break;
      case gui::Key::PageUp: --commands.pages; break;
      case gui::Key::PageDown: ++commands.pages; break;
      // A jump makes the steps pressed before it moot.
      case gui::Key::Home: commands.jump = KeyCommands::Jump::Start; commands.lines = commands.pages = 0; break;
      case gui::Key::End: commands.jump = KeyCommands::Jump::End; commands.lines = commands.pages = 0; break;
    }
  }
  return commands;
}

Style UI::style() const {
  return Style{.shaper = &shaper, .palette = theme::currentPalette()};
}

void UI::frame(Context& ctx, std::chrono::system_clock::time_point now) {
  // Clicks and keys first, painting after: a switch, theme or background change shows in this
  // frame. A key does what its control's click does, at the same point.
  const KeyCommands keys = keyCommands(ctx.keys);
  gui::WindowActions actions = decorations.actions();
  actions.close = actions.close || keys.close;
  if (actions.any() && win != nullptr) win->perform(actions);
  for (std::size_t i = 0; i < controls.srvBtns.size(); ++i) {
    if (controls.srvBtns[i].clicked()) st.switchServer(static_cast<std::int64_t>(i), redraw_);
  }
  for (const std::int64_t server : keys.servers) st.switchServer(server, redraw_);
  if (controls.refreshBtn.clicked() || keys.refresh) {
    st.startRefresh(redraw_);
    st.watch(redraw_);
  }
  // Each step stores both choices at once, here rather than in the step itself: the choices know
  // nothing of the file.
  for (int steps = keys.themeSteps + (controls.themeBtn.clicked() ? 1 : 0); steps > 0; --steps) {
    theme::nextTheme();
    theme::saveAppearance();
  }
  for (int steps = keys.backgroundSteps + (controls.backgroundBtn.clicked() ? 1 : 0); steps > 0; --steps) {
    theme::nextBackground();
    theme::saveAppearance();
  }
  switch (keys.jump) {
    case KeyCommands::Jump::Start: list.position = {}; break;
    // Further than any content: the list stops at its end.
    case KeyCommands::Jump::End: list.scrollBy(1e7F); break;
    case KeyCommands::Jump::None: break;
  }
  if (keys.lines != 0) list.scrollBy(static_cast<float>(keys.lines * ctx.dp(gui::List::wheelStep)));
  if (keys.pages != 0) list.scrollPages(static_cast<float>(keys.pages));

  // Taken after the clicks, so the whole frame is drawn in the palette they left current.
  const Style frameStyle = style();
  paintBackground(ctx, frameStyle.palette, theme::currentBackground(), redraw_);
  // The top bar and the body draw from this one copy, so they never show two different states;
  // everything they show that is worked out from it is worked out here, once.
  const Snap snap = st.snapshot();
  const FrameView view = deriveView(snap, st.watched(), now);
  const TopBarData bar{view.topBar, theme::currentTheme(), theme::currentBackground()};

  auto content = [&](Context& inner) {
    return gui::Flex{.axis = gui::Axis::Vertical}.layout(
        inner, gui::rigid([&](Context& c) { return topBar(c, frameStyle, controls, bar); }),
        gui::rigid(gui::Spacer{.height = 12}),
        gui::flexed(1, [&](Context& c) { return body(c, frameStyle, {list, chartHover}, view); }));
  };
  gui::Flex{.axis = gui::Axis::Vertical}.layout(
      ctx, gui::rigid([&](Context& c) { return windowBar(c, frameStyle, decorations); }),
      gui::flexed(1, [&](Context& c) { return gui::Inset::uniform(14)(c, content); }));

  // The card goes under its button, where the pointer met the button in the last frame, and is
  // kept inside the window's inset on the right.
  if (const std::optional<std::size_t> server = restingServer(std::chrono::steady_clock::now())) {
    const gui::Rect button = controls.srvBtns[*server].area();
    const gui::Point window = ctx.constraints.max;
    const int x = std::max(0, std::min(button.min.x, window.x - ctx.dp(14) - ctx.dp(280)));
    const int y = button.max.y + ctx.dp(6);
    Context at = ctx.with({{0, 0}, {window.x - x, std::max(0, window.y - y)}});
    auto offset = ctx.ops->pushOffset({x, y});
    serverCard(at, frameStyle, view.topBar.serverLabels[*server], view.topBar.serverURLs[*server],
               view.topBar.health[*server]);
  }
}

std::optional<std::size_t> UI::restingServer(std::chrono::steady_clock::time_point now) {
  for (std::size_t i = 0; i < controls.srvBtns.size(); ++i) {
    const gui::Clickable& button = controls.srvBtns[i];
    if (!button.hovered() || button.pressed()) continue;
    const auto due = button.movedAt() + cardDelay;
    if (now >= due) {
      if (cardAlarm_) cardAlarm_->cancel();
      return i;
    }
    // Not yet: one frame when the pointer will have rested long enough, none while it rests.
    if (cardAlarm_) cardAlarm_->at(due);
    return std::nullopt;
  }
  if (cardAlarm_) cardAlarm_->cancel();
  return std::nullopt;
}

Dimensions windowBar(Context& ctx, const Style& style, gui::Decorations& decorations) {
  return decorations.layout(ctx, gui::DecorationsStyle{.title = "Korvane · 总控",
                                                       .background = style.palette.card,
                                                       .iconColor = style.palette.text,
                                                       .titleColor = style.palette.text,
                                                       .shaper = style.shaper});
}

}  // namespace korvane::ui
