#include <cstdint>

#include "gui/window.h"
#include "theme/theme.h"
#include "ui/ui.h"

namespace korvane::ui {

void UI::frame(Context& ctx) {
  // Clicks first, painting after: a switch, theme or background change shows in this frame.
  if (const gui::WindowActions actions = decorations.actions(); actions.any() && win != nullptr) {
    win->perform(actions);
  }
  for (std::size_t i = 0; i < srvBtns.size(); ++i) {
    if (srvBtns[i].clicked()) st.switchServer(static_cast<std::int64_t>(i), redraw_);
  }
  if (refreshBtn.clicked()) st.startRefresh(redraw_);
  if (themeBtn.clicked()) {
    theme::nextTheme();
    syncPalette();
  }
  if (backgroundBtn.clicked()) theme::nextBackground();

  paintBackground(ctx);
  // The top bar and the body draw from this one copy, so they never show two different states.
  const Snap snap = st.snapshot();

  auto content = [&](Context& inner) {
    return gui::Flex{.axis = gui::Axis::Vertical}.layout(
        inner, gui::rigid([&](Context& c) { return topBar(c, snap); }),
        gui::rigid(gui::Spacer{.height = 12}),
        gui::flexed(1, [&](Context& c) { return body(c, snap); }));
  };
  gui::Flex{.axis = gui::Axis::Vertical}.layout(
      ctx, gui::rigid([&](Context& c) { return windowBar(c); }),
      gui::flexed(1, [&](Context& c) { return gui::Inset::uniform(14)(c, content); }));
}

Dimensions UI::windowBar(Context& ctx) {
  const theme::themeSpec& palette = theme::currentPalette();
  return decorations.layout(ctx, gui::DecorationsStyle{.title = "Korvane · 总控",
                                                       .background = palette.card,
                                                       .iconColor = palette.text,
                                                       .titleColor = palette.text,
                                                       .shaper = th.shaper.get()});
}

void UI::syncPalette() {
  const theme::themeSpec& palette = theme::currentPalette();
  th.palette.bg = palette.bg;
  th.palette.fg = palette.text;
  th.palette.contrastBg = palette.accent;
  th.palette.contrastFg = palette.buttonText;
}

}  // namespace korvane::ui
