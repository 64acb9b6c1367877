// The positions card on the op list: the text functions, the entry gate's verdicts and lines, the
// table's columns and cells, the summary, and the empty and absent states.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QGlyphRun>
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace korvane::ui {
namespace {

using gui::Constraints;
using gui::OpKind;
using gui::TextAlign;
using gui::testing::drawsInOrder;
using gui::testing::ofKind;
using gui::testing::OpPattern;
using gui::testing::Resolved;
using Slot = Color theme::themeSpec::*;

// ---- text functions ----

TEST(SideLabel, MapsTheTrimmedLowerCaseSide) {
  struct Case {
    const char* side;
    const char* text;
    // A pointer to a palette member rather than a colour, so the expected value is read from
    // whichever palette is current when the case is checked.
    Slot color;
  };
  // The whole trimmed string has to match, which is why "buy long" falls through to the muted
  // branch. That branch upper-cases the text as received, not the trimmed copy, and a blank side
  // becomes a dash.
  const Case cases[] = {
      {"buy", "多", &theme::themeSpec::green},
      {" Buy ", "多", &theme::themeSpec::green},
      {"LONG", "多", &theme::themeSpec::green},
      {"\u3000long\u00a0\t", "多", &theme::themeSpec::green},  // Unicode white space trims too
      {"sell", "空", &theme::themeSpec::red},
      {"SHORT", "空", &theme::themeSpec::red},
      {"hold", "HOLD", &theme::themeSpec::muted},
      {" hold ", " HOLD ", &theme::themeSpec::muted},  // shown as received: blanks kept
      {"größe", "GRÖSSE", &theme::themeSpec::muted},  // Unicode upper case, not ASCII only
      {"", "-", &theme::themeSpec::muted},
      {" \t ", "-", &theme::themeSpec::muted},
      {"buy long", "BUY LONG", &theme::themeSpec::muted},
      // U+017F (long s) is already lower case, so it is no "s" here; upper case makes it S.
      {"\xC5\xBF" "ell", "SELL", &theme::themeSpec::muted},
      {"\xC5\xBFHORT", "SHORT", &theme::themeSpec::muted},
      {"\xC4\xB0" "buy", "\xC4\xB0" "BUY", &theme::themeSpec::muted},  // U+0130 lowers to i + U+0307
  };
  // The palette is process-wide state and this test has no fixture, so it picks one before any
  // colour is compared.
  theme::applyTheme(theme::ThemeChoice::Sky);
  for (const Case& c : cases) {
    const SideText got = sideLabel(c.side);
    EXPECT_EQ(got.text, c.text) << "side '" << c.side << "'";
    // The tone is checked through the colour it resolves to, so two tones that share a colour in
    // this palette would pass for one another.
    EXPECT_EQ(toneColor(theme::currentPalette(), got.tone), theme::currentPalette().*c.color)
        << "side '" << c.side << "'";
  }
}

// The label is the first rule that applies: a mode equal to spot after trimming and case folding,
// then a leverage above 1, then a non-blank mode as received, then 现货. So "perp" with 1.5 gives
// "1.5x", but with 1 it gives "perp".
TEST(LevLabel, SpotThenLeverageThenModeThenSpot) {
  struct Case {
    const char* mode;
    double lev;
    const char* text;
  };
  // Leverage prints with six significant digits and no trailing zeros, hence 3 as "3x" and a
  // million as "1e+06x". Spot hides its leverage even at 10, while "spots" is just another mode
  // name.
  const Case cases[] = {
      {"SPOT", 10, "现货"},  {" Spot ", 5, "现货"},     {"perp", 1, "perp"},
      {"perp", 1.5, "1.5x"}, {"", 3, "3x"},            {"", 2.5, "2.5x"},
      {"", 0, "现货"},       {"", 1, "现货"},          {" perp ", 0, " perp "},
      {"", 125, "125x"},     {"spots", 0, "spots"},    {"", 1e6, "1e+06x"},
      // Ignoring case is case folding: U+017F (long s) folds to s, U+0130 to no ASCII letter.
      {"\xC5\xBFpot", 10, "现货"}, {" \xC5\xBFPOT ", 10, "现货"}, {"\xC4\xB0spot", 10, "10x"},
  };
  for (const Case& c : cases) {
    api::Position position;
    position.Mode = c.mode;
    position.Lev = c.lev;
    EXPECT_EQ(levLabel(position), c.text) << "mode '" << c.mode << "' lev " << c.lev;
  }
}

TEST(PassLabel, PassOrBlock) {
  EXPECT_EQ(passLabel(api::FlexBool{true}), "PASS");
  EXPECT_EQ(passLabel(api::FlexBool{false}), "BLOCK");
}

// Negative zero compares equal to zero and gets the dash; 1e-300 does not and is printed. Six
// significant digits turn 123.4567 into 123.457 and 1234567 into 1.23457e+06.
TEST(FmtPrice, DashOnlyForExactZero) {
  struct Case {
    double price;
    const char* text;
  };
  const Case cases[] = {
      {0, "-"},          {-0.0, "-"},
      {123.4567, "123.457"}, {0.000012345, "1.2345e-05"},
      {65000, "65000"},  {1234567, "1.23457e+06"},
      {-42.5, "-42.5"},  {1e-300, "1e-300"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmtPrice(c.price), c.text) << c.price;
  // NaN is not equal to zero, so it must not turn into the dash. Its spelling differs between C
  // libraries, so the test asks only for some other non-empty text.
  const std::string nan = fmtPrice(std::numeric_limits<double>::quiet_NaN());
  EXPECT_NE(nan, "-");
  EXPECT_FALSE(nan.empty());
}

// The loop runs to the size of posCols, so a new column needs an entry in both arrays here and a
// share taken from the other weights to keep the sum at one.
TEST(PosCols, SevenColumnsWhoseWeightsAddUpToOne) {
  const char* titles[] = {"币种", "方向", "杠杆", "开仓价", "止损", "止盈", "浮盈"};
  const float weights[] = {0.14f, 0.08f, 0.10f, 0.19f, 0.19f, 0.19f, 0.11f};
  float sum = 0;
  for (std::size_t i = 0; i < posCols.size(); ++i) {
    EXPECT_EQ(posCols[i].title, titles[i]);
    EXPECT_EQ(posCols[i].weight, weights[i]);
    // The three descriptive columns read from the left; the four numeric ones are flush right.
    EXPECT_EQ(posCols[i].align, i < 3 ? TextAlign::Start : TextAlign::End) << i;
    sum += posCols[i].weight;
  }
  // Adding seven floats rounds at several steps, so the sum is compared with a tolerance although
  // the written weights add up to exactly 1.00.
  EXPECT_NEAR(sum, 1.0f, 1e-6f);
}

// ---- the card ----

constexpr int cardWidth = 1180;

// Fields not set here keep their defaults: both funding figures zero, no reason and no quality
// entry. A test that needs one of them sets it on the returned value.
api::NextLevel gateOf(bool trend, bool funding, bool quality, std::string direction) {
  api::NextLevel level;
  level.TrendPass.value = trend;
  level.FundingPass.value = funding;
  level.QualityPass.value = quality;
  level.Direction = std::move(direction);
  return level;
}

// Tests edit `paper`, lay the card out, then query frame.ops through the helpers below. A new
// layout replaces the recorded ops, so anything needed from an earlier one must be copied out
// first.
struct PositionsCardTest : korvane::testing::UiFixture {
  api::PaperState paper;

  // Lays the card out as the body's list does: the full width, unbounded height.
  Dimensions layOut(Snap snap, float pxPerDp = 1) {
    // The width is in pixels whatever the density, so at 2 px per dp the same 1180 px leave the
    // card only 590 dp.
    frame.start({cardWidth, 760}, pxPerDp);
    // Equal minimum and maximum width force the card to fill it; a height from 0 to infinity lets
    // the returned size report what the content needs.
    frame.ctx.constraints = Constraints{{cardWidth, 0}, {cardWidth, Constraints::infinity}};
    // A Snap without a paper document passes a null pointer here, which is how the absent states
    // are reached.
    return ui::positionsCard(frame.ctx, style(), ui::derivePositions(snap.paper.get(), snap.paperErr));
  }
  // Copies `paper` into a new shared document per call, so later edits to the fixture's copy show
  // up only after another layout.
  Dimensions layOutPaper(std::string paperErr = "") {
    Snap snap;
    snap.paper = std::make_shared<const api::PaperState>(paper);
    snap.paperErr = std::move(paperErr);
    return layOut(snap);
  }
  // Overwrites the gate stored under that symbol and leaves other symbols alone; tests that loop
  // over cases clear the map first.
  void setGate(api::NextLevel level, std::string symbol = "BTCUSDT") {
    paper.Engine.NextLevs[std::move(symbol)] = std::move(level);
  }

  // The ops come in drawing order, which tests rely on when they index the result to find the
  // first text or a table cell.
  std::vector<Resolved> texts() const { return ofKind(frame.ops, OpKind::Text); }
  std::string textAt(const Resolved& r) const { return frame.ops.textAt(r.op.index).text; }
  std::vector<std::string> allTexts() const {
    std::vector<std::string> out;
    for (const Resolved& r : texts()) out.push_back(textAt(r));
    return out;
  }
  // The only text op showing exactly `text`; fails the test if there is not exactly one.
  std::optional<Resolved> only(const std::string& text) const {
    // The result is empty unless the count is one, so callers that go on to read its position
    // assert on it first. Callers that only care about presence ignore the return value, as the
    // failure is already recorded.
    std::optional<Resolved> found;
    int count = 0;
    for (const Resolved& r : texts())
      if (textAt(r) == text) found = r, ++count;
    EXPECT_EQ(count, 1) << "'" << text << "' in:\n" << gui::describe(frame.ops);
    return count == 1 ? found : std::nullopt;
  }
  bool startsWithAny(std::string_view prefix) const {
    // The view looks into a temporary string, which lives until the condition has been evaluated,
    // just long enough for starts_with.
    for (const Resolved& r : texts())
      if (std::string_view(textAt(r)).starts_with(prefix)) return true;
    return false;
  }
  // Reads the first run of the first line, so for text drawn by several faces this is the weight
  // of the leading one.
  int weightOf(const Resolved& r) const {
    return frame.ops.textAt(r.op.index).lines.at(0).runs.at(0).rawFont().weight();
  }
  // Whether the monospaced face drew any of the text (CJK glyphs come from a fallback face).
  bool monospaced(const Resolved& r) const {
    for (const QGlyphRun& run : frame.ops.textAt(r.op.index).lines.at(0).runs)
      if (run.rawFont().familyName() == "JetBrains Mono") return true;
    return false;
  }
};

TEST_F(PositionsCardTest, AbsentDocumentShowsNoDataOrUnreachableCentred) {
  struct Case {
    const char* paperErr;
    const char* text;
    Slot color;
  };
  // The error only chooses the state: the card shows the fixed word, not the message, as the check
  // for a single text op below proves.
  const Case cases[] = {
      {"", "暂无数据", &theme::themeSpec::muted},
      {"paper: HTTP 502", "不可达", &theme::themeSpec::red},
  };
  for (const Case& c : cases) {
    Snap snap;
    snap.paperErr = c.paperErr;
    const Dimensions d = layOut(snap);
    const auto all = texts();
    ASSERT_EQ(all.size(), 1u) << gui::describe(frame.ops);
    EXPECT_EQ(textAt(all[0]), c.text);
    EXPECT_EQ(all[0].op.color, palette().*c.color);
    EXPECT_EQ(all[0].op.align, TextAlign::Middle);
    // Inside the card's 14 dp and the state's 20 dp above; across the whole content width.
    EXPECT_EQ(all[0].rect.min, (gui::Point{14, 34}));
    EXPECT_EQ(all[0].rect.width(), cardWidth - 28);
    // Besides the label's own line the card takes 68 px: 34 above it and the same 34 below.
    EXPECT_EQ(d.size.height, 14 + 20 + all[0].rect.height() + 20 + 14);
    EXPECT_EQ(d.size.width, cardWidth);
  }
}

// The error matters only while there is no document. Once one is held, a failed refresh leaves the
// card showing it.
TEST_F(PositionsCardTest, PresentDocumentIsShownWhateverTheLastErrorSays) {
  layOutPaper("paper: timeout");
  EXPECT_FALSE(startsWithAny("不可达"));
  only("当前无持仓");
  only("币种");
}

// Three passes give ENTRY READY whatever the direction. Otherwise the exact string "flat" gives
// WAIT and anything else FILTERED: "FLAT" and " flat" are neither trimmed nor lower-cased, so they
// count as a real direction.
TEST_F(PositionsCardTest, GateVerdicts) {
  struct Case {
    bool trend, funding, quality;
    const char* direction;
    const char* status;
    Slot color;
  };
  const Case cases[] = {
      {true, true, true, "flat", "ENTRY READY", &theme::themeSpec::green},
      {true, true, true, "short", "ENTRY READY", &theme::themeSpec::green},
      {false, true, true, "flat", "WAIT", &theme::themeSpec::muted},
      {true, true, false, "flat", "WAIT", &theme::themeSpec::muted},
      {true, false, true, "FLAT", "FILTERED", &theme::themeSpec::red},
      {true, false, true, " flat", "FILTERED", &theme::themeSpec::red},
      {false, false, false, "long", "FILTERED", &theme::themeSpec::red},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.direction) + " -> " + c.status);
    paper.Engine.NextLevs.clear();
    setGate(gateOf(c.trend, c.funding, c.quality, c.direction));
    layOutPaper();
    // Wrapping one side in a string_view compares characters; two plain char pointers would
    // compare addresses.
    for (const char* other : {"ENTRY READY", "WAIT", "FILTERED"})
      if (std::string_view(other) != c.status) {
        EXPECT_FALSE(startsWithAny(other));
      }
    const auto status = only(c.status);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->op.color, palette().*c.color);
    // A chip at the right edge: its text ends 8 dp inside the content's right edge, over the
    // status colour at alpha 48.
    EXPECT_EQ(status->rect.max.x, cardWidth - 14 - 8);
    // An empty optional leaves that property of the op open. The fill has to come before the text,
    // or it would be painted over the words.
    EXPECT_TRUE(drawsInOrder(frame.ops, {{OpKind::Fill, std::nullopt,
                                          (palette().*c.color).withAlpha(48)},
                                         {OpKind::Text, std::nullopt, palette().*c.color,
                                          std::nullopt, c.status}}));
  }
}

TEST_F(PositionsCardTest, GatePanelLinesInOrder) {
  // One failed pass and a direction other than "flat" make this gate FILTERED, the verdict that
  // can show a reason.
  api::NextLevel level = gateOf(true, false, true, "long");
  // Funding figures are fractions that the panel multiplies by 100: 0.0001 reads "+0.0100%" and
  // -0.0005 reads "-0.0500%".
  level.FundingRate = 0.0001;
  level.FundingSideMax = -0.0005;
  level.GateReason = "funding too high";
  // The entry holds samples, quality and edge. Quality is a fraction, so 0.5 shows as 50.0%, but
  // edge is already in percent: 0.1234 shows as +0.1234% without scaling.
  level.QualityGate.ByDirection["long"] = {api::FlexCount{42}, 0.5, 0.1234};
  setGate(level);
  paper.Engine.StrategyVersion = "v7.2-grid";
  layOutPaper();

  EXPECT_TRUE(drawsInOrder(
      frame.ops,
      {
          {OpKind::Text, std::nullopt, palette().accent, std::nullopt, "v7.2-grid"},
          {OpKind::Text, std::nullopt, palette().muted, std::nullopt,
           "BTC long · quality 50.0% · edge +0.1234%"},
          {OpKind::Text, std::nullopt, palette().red, std::nullopt, "FILTERED"},
          {OpKind::Text, std::nullopt, palette().muted, std::nullopt,
           "trend PASS · funding BLOCK · quality PASS · fee +0.0100% / max -0.0500% · samples 42"},
          {OpKind::Text, std::nullopt, palette().red, std::nullopt, "blocked: funding too high"},
      }));

  // The pass line sits 3 dp under the status row, the blocked line 3 dp under the pass line,
  // and the panel's rule 8 dp under that.
  const auto pass = only(
      "trend PASS · funding BLOCK · quality PASS · fee +0.0100% / max -0.0500% · samples 42");
  const auto blocked = only("blocked: funding too high");
  // Both must exist before their rectangles are read below, so this stops the test instead of
  // merely recording a failure.
  ASSERT_TRUE(pass && blocked);
  EXPECT_EQ(blocked->rect.min.y, pass->rect.max.y + 3);
  EXPECT_EQ(pass->rect.min.x, 14);
  const int ruleY = blocked->rect.max.y + 8;
  const Color line = palette().line;
  // The rule is a filled rectangle one pixel high across the content width, drawn after the
  // panel's last line and before the first header title.
  EXPECT_TRUE(drawsInOrder(frame.ops,
                           {{OpKind::Text, std::nullopt, std::nullopt, std::nullopt,
                             "blocked: funding too high"},
                            {OpKind::Fill, gui::Rect{{14, ruleY}, {cardWidth - 14, ruleY + 1}}, line},
                            {OpKind::Text, std::nullopt, palette().muted, std::nullopt, "币种"}}));
  const auto header = only("币种");
  ASSERT_TRUE(header);
  EXPECT_EQ(header->rect.min.y, ruleY + 1 + 5);
}

// Neither the stored key nor the direction is trimmed or case-folded. A miss shows "--" for
// quality, edge and samples rather than zeros, and the blank in " long" survives into the line,
// giving two blanks after BTC.
TEST_F(PositionsCardTest, QualityIsLookedUpByTheExactDirection) {
  struct Case {
    const char* key;
    const char* direction;
    const char* quality;
    const char* samples;
  };
  const Case cases[] = {
      {"long", "long", "BTC long · quality 50.0% · edge -0.0300%", "samples 9"},
      {"LONG", "long", "BTC long · quality -- · edge --", "samples --"},
      {"long", " long", "BTC  long · quality -- · edge --", "samples --"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " / " + c.direction);
    paper.Engine.NextLevs.clear();
    api::NextLevel level = gateOf(true, true, false, c.direction);
    level.QualityGate.ByDirection[c.key] = {api::FlexCount{9}, 0.5, -0.03};
    setGate(level);
    layOutPaper();
    only(c.quality);
    // The funding figures were left at zero here, and zero still carries a plus sign.
    only(std::string("trend PASS · funding PASS · quality BLOCK · fee +0.0000% / max +0.0000% · ") +
         c.samples);
  }
}

TEST_F(PositionsCardTest, BlockedLineOnlyWhenFilteredWithAReason) {
  struct Case {
    const char* direction;
    const char* reason;
    bool shown;
  };
  const Case cases[] = {
      {"long", "trend down", true},
      {"long", "", false},
      {"flat", "trend down", false},  // WAIT keeps its reason to itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.direction) + " / '" + c.reason + "'");
    paper.Engine.NextLevs.clear();
    // Only the trend fails, so the direction alone decides between FILTERED and WAIT, and the
    // reason alone decides whether a filtered gate has a line to show.
    api::NextLevel level = gateOf(false, true, true, c.direction);
    level.GateReason = c.reason;
    setGate(level);
    layOutPaper();
    EXPECT_EQ(startsWithAny("blocked: "), c.shown) << gui::describe(frame.ops);
    if (c.shown) {
      const auto line = only(std::string("blocked: ") + c.reason);
      ASSERT_TRUE(line);
      EXPECT_EQ(line->op.color, palette().red);
    }
  }
}

TEST_F(PositionsCardTest, OnlyTheExactBtcusdtKeyShowsThePanel) {
  paper.Engine.StrategyVersion = "v7";
  // Both gates would be ENTRY READY if they were picked up, so the absence checks below show that
  // the lookup neither folds case nor falls back to another symbol.
  setGate(gateOf(true, true, true, "flat"), "btcusdt");
  setGate(gateOf(true, true, true, "flat"), "ETHUSDT");
  layOutPaper();
  EXPECT_FALSE(startsWithAny("ENTRY READY"));
  // The strategy version belongs to the panel, so it disappears along with it even though it is
  // set.
  EXPECT_FALSE(startsWithAny("v7"));
  EXPECT_FALSE(startsWithAny("BTC "));
  // The table comes first, at the top of the content.
  const auto all = texts();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(textAt(all[0]), "币种");
  EXPECT_EQ(all[0].rect.min.y, 14);
}

TEST_F(PositionsCardTest, EmptyStrategyVersionStillTakesItsLine) {
  setGate(gateOf(true, true, true, "flat"));
  // Lays the card out with the given version and returns the top of the status text, or -1 if that
  // text is missing.
  const auto statusTop = [&](const char* version) {
    paper.Engine.StrategyVersion = version;
    layOutPaper();
    const auto all = texts();
    // An empty version still produces a text op with nothing in it; that op is what keeps the
    // line's height.
    EXPECT_EQ(textAt(all.at(0)), version);
    EXPECT_EQ(all.at(0).op.color, palette().accent);
    const auto status = only("ENTRY READY");
    return status ? status->rect.min.y : -1;
  };
  const int withVersion = statusTop("v7");
  EXPECT_EQ(statusTop(""), withVersion);
  // Rules out a status sitting at the very top of the content, where equal positions would prove
  // nothing about the version's line.
  EXPECT_GT(withVersion, 14);
}

TEST_F(PositionsCardTest, NoPositionsShowsTheEmptyStateBetweenHeaderAndSummary) {
  paper.Account = {1000, 0, 0};
  const Dimensions d = layOutPaper();
  const auto empty = only("当前无持仓");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->op.color, palette().muted);
  EXPECT_EQ(empty->op.align, TextAlign::Middle);
  EXPECT_EQ(empty->rect.min.x, 14);
  EXPECT_EQ(empty->rect.width(), cardWidth - 28);

  // header, rule 6 dp under it (1 px), 4 dp + 14 dp, the label, 12 dp, then the summary's rule.
  const auto header = only("币种");
  ASSERT_TRUE(header);
  const int headerRule = header->rect.max.y + 6;
  EXPECT_EQ(empty->rect.min.y, headerRule + 1 + 4 + 14);
  // The 20 px are the empty state's 12 below its label plus the 8 that the summary keeps above its
  // rule, the same 8 the gate panel leaves above its own.
  const int summaryRule = empty->rect.max.y + 12 + 8;
  const Color line = palette().line;
  EXPECT_TRUE(drawsInOrder(
      frame.ops, {{OpKind::Fill, gui::Rect{{14, headerRule}, {cardWidth - 14, headerRule + 1}}, line},
                  {OpKind::Text, std::nullopt, std::nullopt, std::nullopt, "当前无持仓"},
                  {OpKind::Fill, gui::Rect{{14, summaryRule}, {cardWidth - 14, summaryRule + 1}},
                   line},
                  {OpKind::Text, std::nullopt, std::nullopt, std::nullopt,
                   "权益 1000.00 · 已实现 +0.00 · 平仓 0 笔 · 胜率 0.0%"}}));
  const auto summary = only("权益 1000.00 · 已实现 +0.00 · 平仓 0 笔 · 胜率 0.0%");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->rect.min.y, summaryRule + 1 + 5);
  // The summary is the last thing in the card, so only the 14 dp padding follows it.
  EXPECT_EQ(d.size.height, summary->rect.max.y + 14);
}

// The two positions cover opposite branches: a known and an unknown side, leverage and spot, a
// missing stop and a missing entry, a loss and a zero result.
TEST_F(PositionsCardTest, RowCellsTextsColoursAndFaces) {
  api::Position first;
  first.Symbol = "BTCUSDT";
  first.Side = " Buy ";
  first.Lev = 3;
  first.Entry = 123.4567;
  first.SL = 0;
  first.TP = 0.000012345;
  first.Upnl = -3.2;
  api::Position second;
  second.Symbol = "ETHUSDT";
  second.Side = "hold";
  second.Mode = "SPOT";
  second.Lev = 10;
  second.Entry = 0;
  second.SL = 2950;
  second.TP = 3400.5;
  // Zero counts as a gain here: it is shown as "+0.00" in green.
  second.Upnl = 0;
  paper.Positions = {first, second};
  layOutPaper();

  const theme::themeSpec& p = palette();
  struct Cell {
    const char* text;
    Color color;
    bool mono;
    int weight;
  };
  // Cells are listed in the order of posCols. A missing price keeps its column's colour, so the
  // entry's dash is in the text colour and the stop's dash is muted.
  const std::vector<std::vector<Cell>> rows = {
      {{"BTCUSDT", p.text, true, 500},
       {"多", p.green, false, 500},
       {"3x", p.muted, true, 400},
       {"123.457", p.text, true, 400},
       {"-", p.muted, true, 400},
       {"1.2345e-05", p.muted, true, 400},
       {"-3.20", p.red, true, 400}},
      {{"ETHUSDT", p.text, true, 500},
       {"HOLD", p.muted, false, 500},
       {"现货", p.muted, true, 400},
       {"-", p.text, true, 400},
       {"2950", p.muted, true, 400},
       {"3400.5", p.muted, true, 400},
       {"+0.00", p.green, true, 400}},
  };
  const auto all = texts();
  // Finds the last header title by exact match; the summary's text starts with the same word but
  // has an amount after it, so it cannot be mistaken for the title.
  std::size_t at = 0;
  while (at < all.size() && textAt(all[at]) != "浮盈") ++at;
  // After the titles come two rows of seven cells and the summary's two texts: 7 + 14 + 2 = 23 in
  // all. If the title was not found, `at` equals the size and this stops the test before any
  // indexing.
  ASSERT_EQ(all.size(), at + 1 + 14 + 2) << gui::describe(frame.ops);
  const auto& header = all;  // header cells are all[at - 6 .. at]
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t i = 0; i < rows[r].size(); ++i) {
      // Cells are drawn row by row, left to right. With the last title at index 6, row 1 column 2
      // is index 6 + 1 + 7 + 2 = 16.
      const Resolved& got = all[at + 1 + r * 7 + i];
      const Cell& want = rows[r][i];
      SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(i));
      EXPECT_EQ(textAt(got), want.text);
      EXPECT_EQ(got.op.color, want.color);
      EXPECT_EQ(got.op.align, posCols[i].align);
      // Each cell spans its column exactly as the header's title does.
      const Resolved& title = header[at - 6 + i];
      EXPECT_EQ(got.rect.min.x, title.rect.min.x);
      EXPECT_EQ(got.rect.max.x, title.rect.max.x);
      if (std::string_view(want.text) != "现货") {  // no Latin glyph to tell the face by
        EXPECT_EQ(monospaced(got), want.mono);
      }
      if (i != 1) {
        EXPECT_EQ(weightOf(got), want.weight);
      }
    }
  }
  // Rows are inset 4 dp above and below, and the first starts 4 dp under the header's rule: the
  // tallest cell of a row touches the row's inset.
  const auto rowTop = [&](std::size_t r) {
    int top = 1 << 30;
    for (std::size_t i = 0; i < 7; ++i) top = std::min(top, all[at + 1 + r * 7 + i].rect.min.y);
    return top;
  };
  const auto rowBottom = [&](std::size_t r) {
    int bottom = 0;
    for (std::size_t i = 0; i < 7; ++i) bottom = std::max(bottom, all[at + 1 + r * 7 + i].rect.max.y);
    return bottom;
  };
  const int headerRule = header[at].rect.max.y + 6;
  EXPECT_EQ(rowTop(0), headerRule + 1 + 4 + 4);
  // The bottom inset of one row meets the top inset of the next, with no rule or extra gap between
  // them.
  EXPECT_EQ(rowTop(1), rowBottom(0) + 4 + 4);
}

TEST_F(PositionsCardTest, HeaderTitlesShareTheWidthByWeight) {
  layOutPaper();
  const auto all = texts();
  ASSERT_GE(all.size(), 7u);
  const int content = cardWidth - 28;
  // `x` follows the real pixel edges and `exact` the unrounded sum of weights, so rounding cannot
  // build up unnoticed from column to column.
  int x = 14;
  float exact = 14;
  for (std::size_t i = 0; i < posCols.size(); ++i) {
    SCOPED_TRACE(posCols[i].title);
    EXPECT_EQ(textAt(all[i]), posCols[i].title);
    EXPECT_EQ(all[i].op.color, palette().muted);
    EXPECT_EQ(all[i].op.align, posCols[i].align);
    EXPECT_EQ(all[i].rect.min.x, x);
    // With 1152 px of content the first column ends near 14 + 0.14 × 1152 = 175.28 and the second
    // near 267.44; the real edge may be up to one pixel off.
    exact += posCols[i].weight * static_cast<float>(content);
    EXPECT_NEAR(all[i].rect.max.x, exact, 1.0);
    x = all[i].rect.max.x;
  }
  // The last column ends exactly at the content's right edge, so rounding neither loses nor adds a
  // pixel overall.
  EXPECT_EQ(x, cardWidth - 14);
}

TEST_F(PositionsCardTest, SummaryReadsTheAccountAndStats) {
  struct Case {
    double winRate;
    double upnl;
    const char* left;
    const char* right;
    Slot color;
  };
  // A win rate up to and including 1 is read as a fraction and a larger one as a percentage, so
  // 0.6 and 60 both show 60.0% while 1 shows 100.0%.
  const Case cases[] = {
      {0.6, -1.25, "权益 10234.57 · 已实现 +12.30 · 平仓 7 笔 · 胜率 60.0%", "浮盈 -1.25",
       &theme::themeSpec::red},
      {60, 0, "权益 10234.57 · 已实现 +12.30 · 平仓 7 笔 · 胜率 60.0%", "浮盈 +0.00",
       &theme::themeSpec::green},
      {1, 8.5, "权益 10234.57 · 已实现 +12.30 · 平仓 7 笔 · 胜率 100.0%", "浮盈 +8.50",
       &theme::themeSpec::green},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.right);
    // The account's fields are equity, floating result and realised result, in that order, which
    // is not the order in which the summary shows them.
    paper.Account = {10234.567, c.upnl, 12.3};
    paper.Stats.NTrades.value = 7;
    paper.Stats.WinRate = c.winRate;
    layOutPaper();
    const auto left = only(c.left);
    const auto right = only(c.right);
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->op.color, palette().muted);
    EXPECT_EQ(left->rect.min.x, 14);
    EXPECT_EQ(right->op.color, palette().*c.color);
    EXPECT_EQ(right->rect.max.x, cardWidth - 14);
    EXPECT_TRUE(monospaced(*left));
    EXPECT_TRUE(monospaced(*right));
  }
}

TEST_F(PositionsCardTest, MeasuresScaleWithPixelsPerDp) {
  Snap snap;
  const Dimensions one = layOut(snap, 1);
  // Read before the second layout, which replaces the recorded ops.
  const int labelOne = texts().at(0).rect.height();
  const Dimensions two = layOut(snap, 2);
  const auto all = texts();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].rect.min, (gui::Point{28, 68}));
  EXPECT_EQ(two.size.height, 28 + 40 + all[0].rect.height() + 40 + 28);
  // Only growth is required of the text, not exact doubling, since a line's height is rounded to
  // whole pixels at each density.
  EXPECT_GT(all[0].rect.height(), labelOne);
  EXPECT_GT(two.size.height, one.size.height);
}

}  // namespace
}  // namespace korvane::ui
