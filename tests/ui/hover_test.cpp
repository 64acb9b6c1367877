// Hover and press feedback as the user sees it: every button of the window bar and the top bar,
// in every palette, painted idle, hovered and pressed.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace korvane::ui {
namespace {

using gui::OpKind;
using gui::Rect;

struct HoverTest : korvane::testing::UiFixture {
  ~HoverTest() override { theme::detail::setCurrentBackground(theme::BackgroundChoice{0}); }

  // One whole frame painted as the window paints it.
  QImage paintFrame() {
    frame.start({1180, 760});
    ui.frame(frame.ctx, std::chrono::system_clock::now());
    return gui::testing::paintToImage(frame.ops, {1180, 760}, Qt::black);
  }
  // Where `button`'s hit area lies in the last frame.
  Rect areaOf(const gui::Clickable& button) const {
    for (const auto& r : gui::testing::ofKind(frame.ops, OpKind::HitArea))
      if (r.op.target == &button) return r.rect;
    ADD_FAILURE() << "no hit area for the button";
    return {};
  }
};

int luma(QRgb c) { return (2126 * qRed(c) + 7152 * qGreen(c) + 722 * qBlue(c)) / 10000; }
int difference(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                   std::abs(qBlue(a) - qBlue(b))});
}

TEST_F(HoverTest, HoverShowsPlainlyAndPressMoreOnEveryButtonInEveryPalette) {
  theme::detail::setCurrentBackground(theme::BackgroundChoice::Pure);
  // Server 0 is selected: its button and the refresh button are accentSurface, the rest card.
  const std::vector<std::pair<const char*, gui::Clickable*>> buttons = {
      {"server 0 (selected)", &ui.controls.srvBtns[0]}, {"server 1", &ui.controls.srvBtns[1]},
      {"theme", &ui.controls.themeBtn},                 {"background", &ui.controls.backgroundBtn},
      {"refresh", &ui.controls.refreshBtn},             {"minimise", &ui.decorations.minimizeButton()},
      {"maximise", &ui.decorations.maximizeButton()}, {"close", &ui.decorations.closeButton()},
  };
  for (const auto choice : {theme::ThemeChoice::Sky, theme::ThemeChoice::Candy, theme::ThemeChoice::Mint}) {
    theme::applyTheme(choice);
    for (const auto& [name, button] : buttons) {
      SCOPED_TRACE(std::string(theme::Label(choice)) + ", " + name);
      const QImage idle = paintFrame();
      const Rect area = areaOf(*button);
      // Inside the background but clear of the label and the icon.
      const int x = area.min.x + 3;
      const int y = (area.min.y + area.max.y) / 2;
      button->pointer({gui::PointerKind::Enter, {float(x), float(y)}, {}, {}}, area);
      const QImage hovered = paintFrame();
      button->pointer({gui::PointerKind::Press, {float(x), float(y)}, {}, {}}, area);
      const QImage pressed = paintFrame();
      button->pointer({gui::PointerKind::Cancel, {}, {}, {}}, area);
      button->pointer({gui::PointerKind::Leave, {}, {}, {}}, area);

      const QRgb i = idle.pixel(x, y), h = hovered.pixel(x, y), p = pressed.pixel(x, y);
      const auto hex = [](QRgb c) { return QColor(c).name().toStdString(); };
      SCOPED_TRACE("idle " + hex(i) + ", hovered " + hex(h) + ", pressed " + hex(p));
      EXPECT_GE(difference(i, h), 16) << "hover is not plainly visible";
      if (button == &ui.decorations.closeButton()) {
        // Red on hover, a darker red pressed.
        EXPECT_GT(qRed(h), qGreen(h) + 100);
        EXPECT_LT(luma(p), luma(h) - 16);
      } else {
        EXPECT_GE(difference(i, p), difference(i, h) + 8) << "press is not stronger than hover";
        // Darker on light surfaces, lighter on dark ones (a surface in between may go either
        // way); pressed goes further the same way.
        if (luma(i) >= 180) {
          EXPECT_LT(luma(h), luma(i)) << "a light surface lightened";
        }
        if (luma(i) <= 100) {
          EXPECT_GT(luma(h), luma(i)) << "a dark surface darkened";
        }
        EXPECT_EQ(luma(h) < luma(i), luma(p) < luma(h)) << "pressed goes the other way";
      }
    }
  }
  // Nothing was clicked: the loop over the buttons left the selection and the theme alone.
  EXPECT_EQ(state.snapshot().srv, 0);
}

}  // namespace
}  // namespace korvane::ui
