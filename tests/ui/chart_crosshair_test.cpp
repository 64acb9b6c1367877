// The equity chart's crosshair as the user sees it: the pointer over the plot area at both ends
// and in the middle, at 1x and 2x, on the op list and in painted pixels; and its label's text.
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace korvane::ui {
namespace {

using gui::Constraints;
using gui::OpKind;
using gui::Rect;
using gui::testing::ofKind;

struct CrosshairTest : korvane::testing::UiFixture {
  std::vector<api::EquityPoint> points{{1.7e9, 100}, {1.7e9 + 60, 140}, {1.7e9 + 120, 90},
                                       {1.7e9 + 180, 160}, {1.7e9 + 240, 120}};
  int width = 1180;

  void layOut(float pxPerDp) {
    width = static_cast<int>(std::lround(1180 * pxPerDp));
    auto paper = std::make_shared<api::PaperState>();
    paper->EquityCurve = points;
    Snap snap;
    snap.paper = std::move(paper);
    frame.start({width, 2000}, pxPerDp);
    frame.ctx.constraints = Constraints{{width, 0}, {width, Constraints::infinity}};
    chartCard(frame.ctx, ui.style(), deriveChart(snap.paper.get(), snap.paperErr), ui.chartHover);
  }
  Rect plotArea() const {
    for (const auto& r : ofKind(frame.ops, OpKind::HitArea))
      if (r.op.target == &ui.chartHover) return r.rect;
    ADD_FAILURE() << "no hit area over the chart";
    return {};
  }
  QImage paint() const { return gui::testing::paintToImage(frame.ops, {width, 2000}, Qt::white); }
};

TEST_F(CrosshairTest, LineDotAndLabelAtTheNearestPointAtBothEndsAndTheMiddle) {
  const auto& palette = theme::currentPalette();
  for (const float scale : {1.0F, 2.0F}) {
    layOut(scale);
    const Rect area = plotArea();
    const QImage plain = paint();
    const int w = area.max.x - area.min.x, h = area.max.y - area.min.y;
    ASSERT_EQ(h, std::lround(150 * scale));
    const int pad = static_cast<int>(std::lround(6 * scale));
    // Pointer x in the area, and the point it lands on (five points over w - 1 pixels).
    const std::pair<int, std::size_t> cases[] = {{0, 0}, {w / 4, 1}, {w / 2, 2}, {w - 1, 4}};
    for (const auto& [px, index] : cases) {
      SCOPED_TRACE("scale " + std::to_string(scale) + ", pointer x " + std::to_string(px));
      ui.chartHover.pointer({gui::PointerKind::Move,
                             {static_cast<float>(area.min.x + px), static_cast<float>(area.min.y + h - 3)}, {}, {}},
                            area);
      layOut(scale);
      const QImage shown = paint();
      // Where drawCurve puts the point: low 90, high 160.
      const float r = static_cast<float>((points[index][1] - 90) / 70);
      const int x = area.min.x + static_cast<int>(static_cast<float>(index) * static_cast<float>(w - 1) / 4);
      const int y = area.min.y + static_cast<int>(std::lround(static_cast<float>(h - pad) - r * static_cast<float>(h - 2 * pad)));

      // The line: the full height of the area, one dp wide, through the point.
      const int thin = std::max(1, static_cast<int>(std::lround(scale)));
      bool line = false;
      for (const auto& f : ofKind(frame.ops, OpKind::Fill))
        line = line || (f.rect == Rect{{x - thin / 2, area.min.y}, {x - thin / 2 + thin, area.max.y}} &&
                        f.op.color == palette.text.withAlpha(120));
      EXPECT_TRUE(line) << gui::describe(frame.ops);
      const int lineY = area.min.y + h / 2 + 3;  // clear of the label and the dot, off the grid
      if (std::abs(lineY - y) > 8 * scale) {
        EXPECT_NE(shown.pixel(x, lineY), plain.pixel(x, lineY)) << "no line at x " << x;
        EXPECT_EQ(shown.pixel(x + 3 * thin, lineY), plain.pixel(x + 3 * thin, lineY)) << "the line is not thin";
      }
      // The dot: the curve's colour (green: the curve ends higher) at the point itself, and whole
      // on both sides of it even at the ends of the plot, where it reaches past the area.
      const QColor green(palette.green.r, palette.green.g, palette.green.b);
      EXPECT_EQ(QColor(shown.pixel(x, y)), green);
      const int half = static_cast<int>(std::lround(2 * scale));  // well inside the 4 dp dot
      EXPECT_EQ(QColor(shown.pixel(x - half, y)), green) << "the dot is cut on its left";
      EXPECT_EQ(QColor(shown.pixel(x + half, y)), green) << "the dot is cut on its right";

      // The label: the point's equity and time, inside the area, on the page colour.
      const std::string want = crosshairText(points[index], index);
      std::optional<Rect> label;
      for (const auto& t : ofKind(frame.ops, OpKind::Text))
        if (frame.ops.textAt(t.op.index).text == want) label = t.rect;
      ASSERT_TRUE(label.has_value()) << want << "\n" << gui::describe(frame.ops);
      EXPECT_EQ(label->intersected(area), *label) << "the label leaves the plot area";
      const int boxX = label->min.x - 3;
      EXPECT_EQ(QColor(shown.pixel(boxX, (label->min.y + label->max.y) / 2)),
                QColor(palette.bg.r, palette.bg.g, palette.bg.b));
    }
    // Leaving the chart takes it all away.
    ui.chartHover.pointer({gui::PointerKind::Leave, {}, {}, {}}, area);
    layOut(scale);
    EXPECT_EQ(paint(), plain);
  }
}

TEST(CrosshairText, EquityAndLocalTimeOrThePosition) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 7;
  local.tm_min = 8;
  local.tm_sec = 59;
  local.tm_isdst = -1;
  const double seconds = static_cast<double>(std::mktime(&local));
  struct Case {
    api::EquityPoint point;
    std::size_t index;
    std::string want;
  };
  const Case cases[] = {
      {{seconds, 10234.567}, 3, "10234.57 · 03-05 07:08"},
      {{seconds * 1000 + 999, 5}, 0, "5.00 · 03-05 07:08"},  // milliseconds
      {{0, -12.345}, 0, "-12.35 · 第 1 点"},
      {{-5, 1}, 359, "1.00 · 第 360 点"},
      // Beyond the calendar, or beyond what the clock's nanoseconds hold: the position.
      {{9.5e11, 2}, 1, "2.00 · 第 2 点"},  // a millisecond stamp of 2000 taken for seconds
      {{253402300800, 3}, 2, "3.00 · 第 3 点"},
      {{1e19, 4}, 3, "4.00 · 第 4 点"},
      {{1e300, 5}, 4, "5.00 · 第 5 点"},
  };
  for (const Case& c : cases) EXPECT_EQ(crosshairText(c.point, c.index), c.want);

  // Past the clock's own end (2262) the calendar still goes on.
  local.tm_year = 2300 - 1900;
  const double late = static_cast<double>(std::mktime(&local));
  ASSERT_GT(late, 9.3e9);
  EXPECT_EQ(crosshairText({late, 1}, 0), "1.00 · 03-05 07:08");
}

}  // namespace
}  // namespace korvane::ui
