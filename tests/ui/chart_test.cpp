// The equity chart: its empty states, the plotted window of the last 360 points, the header's
// figures, and the chart area's geometry on the op list (with one look at the painted pixels).
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "gui/painter.h"
#include "ui_fixture.h"

namespace korvane::ui {
namespace {

using gui::Constraints;
using gui::OpKind;
using gui::PathVerb;
using gui::PointF;
using gui::testing::drawsInOrder;
using gui::testing::ofKind;
using gui::testing::Resolved;
using Slot = Color theme::themeSpec::*;

// This one width serves as both minimum and maximum for the card, so placement checks can count
// from either edge: with the 14 dp inset at scale 1, content runs from x 14 to 1166.
constexpr int cardWidth = 1180;

// Stamps the values one minute apart, in order. The time is advanced before it is used, so the
// first point sits at 1.7e9 + 60. An empty list gives an empty curve.
std::vector<api::EquityPoint> curveOf(const std::vector<double>& values) {
  std::vector<api::EquityPoint> points;
  double t = 1.7e9;
  for (double v : values) points.push_back({t += 60, v});
  return points;
}

// Each layout helper restarts the frame first, so the op list describes the latest layout alone
// and a test may lay out repeatedly in a loop. The lookup helpers below read that same list, so
// results for an earlier case must be taken before the next layout.
struct ChartTest : korvane::testing::UiFixture {
  Dimensions layOutCard(const Snap& snap) {
    frame.start({cardWidth, 760});
    // Equal minimum and maximum width pin the card's width, while the unbounded height lets it
    // report the height it wants, which the empty-state test measures.
    frame.ctx.constraints = Constraints{{cardWidth, 0}, {cardWidth, Constraints::infinity}};
    return ui::chartCard(frame.ctx, style(), ui::deriveChart(snap.paper.get(), snap.paperErr),
                         ui.chartHover);
  }
  // Goes through the whole card with a document present. The error is set beside the document, not
  // instead of it, so a test can combine a short curve with a failed fetch.
  Dimensions layOutCurve(const std::vector<double>& values, std::string paperErr = "") {
    auto paper = std::make_shared<api::PaperState>();
    paper->EquityCurve = curveOf(values);
    Snap snap;
    snap.paper = std::move(paper);
    snap.paperErr = std::move(paperErr);
    return layOutCard(snap);
  }
  // Skips the card and calls drawCurve directly, so coordinates start at 0,0 with no inset or
  // header. Loose constraints leave the width to drawCurve, which is what the narrow-area test
  // depends on.
  Dimensions drawArea(const std::vector<double>& values, int maxWidth, float pxPerDp, Color color) {
    frame.start({maxWidth, 1000}, pxPerDp);
    frame.ctx.constraints = Constraints::loose({maxWidth, 1000});
    const auto points = curveOf(values);
    // The range is seeded from the first value, so the list must not be empty: at(0) throws
    // otherwise. A single value gives low equal to high.
    double low = values.at(0), high = values.at(0);
    for (double v : values) low = std::min(low, v), high = std::max(high, v);
    return drawCurve(frame.ctx, style(), points, low, high, color);
  }

  std::string textAt(const Resolved& r) const { return frame.ops.textAt(r.op.index).text; }
  std::vector<Resolved> texts() const { return ofKind(frame.ops, OpKind::Text); }
  // Matches the whole text, not a part of it, and records a failure unless it occurs exactly once.
  // Because that failure does not stop the test, callers that use the position must assert the
  // result first; others call it purely as a check.
  std::optional<Resolved> only(const std::string& text) const {
    std::optional<Resolved> found;
    int count = 0;
    for (const Resolved& r : texts())
      if (textAt(r) == text) found = r, ++count;
    EXPECT_EQ(count, 1) << "'" << text << "' in:\n" << gui::describe(frame.ops);
    return count == 1 ? found : std::nullopt;
  }
  // The one path of a kind, with its verbs and points.
  struct Path {
    Resolved at;
    std::vector<PathVerb> verbs;
    std::vector<PointF> points;
  };
  std::optional<Path> path(OpKind kind) const {
    const auto all = ofKind(frame.ops, kind);
    EXPECT_EQ(all.size(), 1u) << gui::describe(frame.ops);
    if (all.size() != 1) return std::nullopt;
    const auto verbs = frame.ops.verbs(all[0].op.path);
    const auto points = frame.ops.points(all[0].op.path);
    // Verbs and points are copied out of the op list, so the returned path does not depend on the
    // list's storage.
    return Path{all[0], {verbs.begin(), verbs.end()}, {points.begin(), points.end()}};
  }
};

// One point counts as no curve, and an error changes both the wording and the colour. The first
// two cases have no document at all, the others have one with too few points.
TEST_F(ChartTest, EmptyStatesWithoutTwoPoints) {
  struct Case {
    bool document;
    std::vector<double> values;
    const char* paperErr;
    const char* text;
    Slot color;
  };
  const Case cases[] = {
      {false, {}, "", "暂无数据", &theme::themeSpec::muted},
      {false, {}, "paper: timeout", "不可达", &theme::themeSpec::red},
      {true, {}, "", "暂无数据", &theme::themeSpec::muted},
      {true, {10000}, "", "暂无数据", &theme::themeSpec::muted},
      {true, {10000}, "paper: HTTP 500", "不可达", &theme::themeSpec::red},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " with " + std::to_string(c.values.size()) + " points");
    Dimensions d;
    if (c.document) {
      d = layOutCurve(c.values, c.paperErr);
    } else {
      // The snapshot's paper pointer stays null here, which is a different input from a document
      // with an empty curve.
      Snap snap;
      snap.paperErr = c.paperErr;
      d = layOutCard(snap);
    }
    EXPECT_TRUE(ofKind(frame.ops, OpKind::FillPath).empty());
    EXPECT_TRUE(ofKind(frame.ops, OpKind::StrokePath).empty());
    const auto all = texts();
    ASSERT_EQ(all.size(), 1u) << gui::describe(frame.ops);
    EXPECT_EQ(textAt(all[0]), c.text);
    // The case holds a pointer to a palette member, so the colour is looked up in the active
    // palette when it is compared.
    EXPECT_EQ(all[0].op.color, palette().*c.color);
    EXPECT_EQ(all[0].op.align, gui::TextAlign::Middle);
    // The text sits 14 dp of card inset plus 32 dp of padding from the top, and the same again
    // below it, so the card is 92 pixels taller than its text at this scale.
    EXPECT_EQ(all[0].rect.min, (gui::Point{14, 14 + 32}));
    EXPECT_EQ(all[0].rect.width(), cardWidth - 28);
    EXPECT_EQ(d.size.height, 14 + 32 + all[0].rect.height() + 32 + 14);
  }
}

// Two points are the smallest curve that is drawn. The change is last minus first: 10012.5 - 10000
// gives +12.50, hence green.
TEST_F(ChartTest, TwoPointsDrawTheChart) {
  layOutCurve({10000, 10012.5});
  only("高 10012.50 · 低 10000.00 · 2 点");
  only("10012.50");
  only("+12.50");
  const auto line = path(OpKind::StrokePath);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->points.size(), 2u);
  EXPECT_EQ(line->at.op.color, palette().green);
}

TEST_F(ChartTest, OnlyTheLast360PointsArePlotted) {
  std::vector<double> values;
  // Values run from 1000 to 1499. Dropping the first 140 leaves 1140 to 1499, so low, high and
  // change all differ from what the full curve would give (+499.00).
  for (int i = 0; i < 500; ++i) values.push_back(1000 + i);
  layOutCurve(values);
  only("高 1499.00 · 低 1140.00 · 360 点");
  only("1499.00");
  // Measured from the 141st point, the first one plotted.
  only("+359.00");
  const auto line = path(OpKind::StrokePath);
  ASSERT_TRUE(line);
  ASSERT_EQ(line->points.size(), 360u);
  const auto area = path(OpKind::FillPath);
  ASSERT_TRUE(area);
  // The filled shape has the 360 curve points plus the two bottom corners that close it.
  EXPECT_EQ(area->points.size(), 362u);
  // The 141st point is the lowest plotted: at the left edge, pad above the bottom.
  const int h = 150, pad = 6;
  // At scale 1 the lowest value maps to y 144 and the highest to y 6, since y grows downwards and
  // the padding is kept at both ends.
  EXPECT_FLOAT_EQ(line->points.front().y, static_cast<float>(h - pad));
  EXPECT_FLOAT_EQ(line->points.back().y, static_cast<float>(pad));
}

TEST_F(ChartTest, HeaderFiguresAndPlacement) {
  layOutCurve({100, 90, 95, 80});
  const theme::themeSpec& p = palette();
  // The header is painted before the chart, and the fill before the stroke, so the line stays at
  // full strength on top of its tinted area.
  EXPECT_TRUE(drawsInOrder(frame.ops,
                           {{OpKind::Text, std::nullopt, p.muted, std::nullopt, "当前"},
                            {OpKind::Text, std::nullopt, p.text, std::nullopt, "80.00"},
                            {OpKind::Text, std::nullopt, p.red, std::nullopt, "-20.00"},
                            {OpKind::Text, std::nullopt, p.muted, std::nullopt,
                             "高 100.00 · 低 80.00 · 4 点"},
                            {OpKind::FillPath, std::nullopt, p.red.withAlpha(38)},
                            {OpKind::StrokePath, std::nullopt, p.red}}));
  // The shaped text does not list the trailing blank of "当前 ", but its width is kept.
  const auto now = only("当前");
  const auto value = only("80.00");
  const auto change = only("-20.00");
  const auto range = only("高 100.00 · 低 80.00 · 4 点");
  ASSERT_TRUE(now && value && change && range);
  const gui::ShapedText& valueText = frame.ops.textAt(value->op.index);
  EXPECT_EQ(valueText.lines.at(0).runs.at(0).rawFont().weight(), 700);
  EXPECT_EQ(valueText.lines.at(0).runs.at(0).rawFont().familyName(), "JetBrains Mono");
  EXPECT_EQ(now->rect.min.x, 14);
  // Compares with the same word shaped without the blank. If the blank's width were lost, the
  // value would touch its caption, as the next check places it right at the caption's edge.
  EXPECT_GT(now->rect.width(),
            shaper.shape("当前", gui::Typeface::Proportional, gui::FontWeight::Normal, 12, 1000, 1)
                ->size.width);
  EXPECT_EQ(value->rect.min.x, now->rect.max.x);
  EXPECT_EQ(change->rect.min.x, value->rect.max.x + 10);
  EXPECT_EQ(range->rect.max.x, cardWidth - 14);
  // The value is the tallest figure; the chart starts 10 dp under it, its first grid line at
  // trunc(0.25 × 150) below that.
  const int top = value->rect.max.y + 10;
  EXPECT_TRUE(drawsInOrder(
      frame.ops, {{OpKind::Fill, gui::Rect{{14, top + 37}, {cardWidth - 14, top + 38}}, p.line}}));
}

// Colour depends on last minus first, not on the latest step: the second case falls from 110 to
// 100.5 at the end yet is green at +0.50. A change of exactly zero counts as green.
TEST_F(ChartTest, CurveColourFollowsTheChange) {
  struct Case {
    std::vector<double> values;
    const char* change;
    Slot color;
  };
  const Case cases[] = {
      {{100, 120, 90, 100}, "+0.00", &theme::themeSpec::green},
      {{100, 90, 110, 100.5}, "+0.50", &theme::themeSpec::green},
      {{100, 120, 99.99}, "-0.01", &theme::themeSpec::red},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    layOutCurve(c.values);
    const Color color = palette().*c.color;
    const auto change = only(c.change);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->op.color, color);
    EXPECT_EQ(ofKind(frame.ops, OpKind::StrokePath).at(0).op.color, color);
    EXPECT_EQ(ofKind(frame.ops, OpKind::FillPath).at(0).op.color, color.withAlpha(38));
  }
}

// A zero range would divide by zero, so a flat curve is put at half of 150, y 75. The second case
// differs by 4e-10: scaled normally, that noise would swing the line from y 144 to y 6.
TEST_F(ChartTest, FlatCurvesLieAtMidHeight) {
  struct Case {
    std::vector<double> values;
    const char* range;
  };
  const Case cases[] = {
      {{5000.5, 5000.5, 5000.5}, "高 5000.50 · 低 5000.50 · 3 点"},
      {{5000.5, 5000.5 + 4e-10, 5000.5}, "高 5000.50 · 低 5000.50 · 3 点"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values.at(1));
    layOutCurve(c.values);
    only(c.range);
    const auto change = only("+0.00");
    ASSERT_TRUE(change);
    EXPECT_EQ(change->op.color, palette().green);
    const auto line = path(OpKind::StrokePath);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->at.op.color, palette().green);
    for (const PointF& point : line->points) EXPECT_NEAR(point.y, 75.0f, 1e-3f);
  }
}

TEST_F(ChartTest, AreaGeometryAtEachScale) {
  struct Case {
    float pxPerDp;
    int h, pad, grid[3];
    float stroke;
  };
  // Grid rows are a quarter, half and three quarters of the height, truncated: at 1.5, 225 gives
  // 56.25, 112.5 and 168.75, so 56, 112 and 168. Height, padding and stroke scale with the
  // density, but each grid line stays one pixel thick.
  const Case cases[] = {
      {1, 150, 6, {37, 75, 112}, 2},
      {1.5f, 225, 9, {56, 112, 168}, 3},
      {2, 300, 12, {75, 150, 225}, 4},
  };
  const Color colour{200, 40, 60, 230};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pxPerDp);
    // A width of 401 spreads the four points over 400 pixels, so they fall at 0, 133.33, 266.67
    // and 400. The last lands on the last pixel column, not past it.
    const Dimensions d = drawArea({10, 20, 5, 15}, 401, c.pxPerDp, colour);
    EXPECT_EQ(d.size, (gui::Size{401, c.h}));

    const Color line = palette().line;
    EXPECT_TRUE(drawsInOrder(
        frame.ops, {{OpKind::Fill, gui::Rect{{0, c.grid[0]}, {401, c.grid[0] + 1}}, line},
                    {OpKind::Fill, gui::Rect{{0, c.grid[1]}, {401, c.grid[1] + 1}}, line},
                    {OpKind::Fill, gui::Rect{{0, c.grid[2]}, {401, c.grid[2] + 1}}, line},
                    {OpKind::FillPath, std::nullopt, colour.withAlpha(38)},
                    {OpKind::StrokePath, std::nullopt, colour}}));
    EXPECT_EQ(ofKind(frame.ops, OpKind::Fill).size(), 3u);

    const float h = static_cast<float>(c.h), pad = static_cast<float>(c.pad);
    const float inner = h - 2 * pad;
    // With low 5 and high 20, the value 10 lies a third of the way up and 15 two thirds. At scale
    // 1 the inner height is 138, giving y 98 and y 52.
    const std::vector<PointF> want = {
        {0, (h - pad) - static_cast<float>(1.0 / 3.0) * inner},
        {400.0f / 3.0f, pad},  // the high
        {800.0f / 3.0f, h - pad},  // the low
        {400, (h - pad) - static_cast<float>(2.0 / 3.0) * inner},
    };
    const auto stroke = path(OpKind::StrokePath);
    const auto area = path(OpKind::FillPath);
    ASSERT_TRUE(stroke && area);
    EXPECT_EQ(stroke->at.op.width, c.stroke);
    EXPECT_EQ(stroke->verbs, (std::vector<PathVerb>{PathVerb::MoveTo, PathVerb::LineTo,
                                                     PathVerb::LineTo, PathVerb::LineTo}));
    EXPECT_EQ(area->verbs,
              (std::vector<PathVerb>{PathVerb::MoveTo, PathVerb::LineTo, PathVerb::LineTo,
                                     PathVerb::LineTo, PathVerb::LineTo, PathVerb::LineTo,
                                     PathVerb::Close}));
    ASSERT_EQ(stroke->points.size(), 4u);
    ASSERT_EQ(area->points.size(), 6u);
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_FLOAT_EQ(stroke->points[i].x, want[i].x) << i;
      EXPECT_FLOAT_EQ(stroke->points[i].y, want[i].y) << i;
      EXPECT_EQ(area->points[i], stroke->points[i]) << i;
    }
    // After retracing the curve, the area drops to the bottom right and then runs to the bottom
    // left. That order matters: swapped corners would make the outline cross itself.
    EXPECT_EQ(area->points[4], (PointF{400, h}));
    EXPECT_EQ(area->points[5], (PointF{0, h}));
  }
}

// The floor of ten pixels wins over the offered width, even an offer of 0, so the last point sits
// at x 9 and the grid lines are ten pixels long.
TEST_F(ChartTest, NarrowAreaIsStillTenPixelsWide) {
  for (const int offered : {0, 4, 9}) {
    SCOPED_TRACE(offered);
    const Dimensions d = drawArea({1, 2}, offered, 1, palette().green);
    EXPECT_EQ(d.size.width, 10);
    const auto stroke = path(OpKind::StrokePath);
    ASSERT_TRUE(stroke);
    EXPECT_EQ(stroke->points.back().x, 9.0f);
    EXPECT_EQ(ofKind(frame.ops, OpKind::Fill).at(0).rect.width(), 10);
  }
}

// The card never asks for a curve of one point, but a caller that does gets the grid without a
// path of NaN coordinates (x divides by n - 1).
TEST_F(ChartTest, OnePointToDrawCurveDrawsOnlyTheGrid) {
  const Dimensions d = drawArea({42}, 300, 1, palette().green);
  EXPECT_EQ(d.size, (gui::Size{300, 150}));
  EXPECT_EQ(ofKind(frame.ops, OpKind::Fill).size(), 3u);
  EXPECT_TRUE(ofKind(frame.ops, OpKind::FillPath).empty());
  EXPECT_TRUE(ofKind(frame.ops, OpKind::StrokePath).empty());
}

TEST_F(ChartTest, PaintedAreaIsTheCurveColourAtAlpha38UnderTheLine) {
  const Color green = palette().green;
  // Equal values put the line at y 75, so the sample at y 130 is inside the fill and clear of the
  // grid rows at 37, 75 and 112, and the one at y 20 is untouched background.
  drawArea({7, 7}, 200, 1, green);
  const QImage image = gui::testing::paintToImage(frame.ops, {200, 150}, Qt::white);

  // Source-over blending on white: a channel of 0 becomes 217 and 255 stays 255. The tolerance of
  // 2 allows for rounding in the painter.
  const auto blend = [](std::uint8_t c) { return (c * 38 + 255 * (255 - 38)) / 255; };
  const QColor under = image.pixelColor(100, 130);
  EXPECT_NEAR(under.red(), blend(green.r), 2);
  EXPECT_NEAR(under.green(), blend(green.g), 2);
  EXPECT_NEAR(under.blue(), blend(green.b), 2);
  EXPECT_EQ(image.pixelColor(100, 20), QColor(Qt::white));  // above the mid-height line
  const QColor onLine = image.pixelColor(100, 75);
  EXPECT_NEAR(onLine.green(), green.g, 40);
  EXPECT_LT(std::abs(onLine.red() - green.r) + std::abs(onLine.blue() - green.b), 120);
}

}  // namespace
}  // namespace korvane::ui
