// The engine pair over hand-made ops documents: the placeholder of an absent side, a full card and
// the same card with its pieces missing one at a time, the red thresholds, the mode chip, the
// header's spacing and the side-by-side or stacked arrangement at 1040 dp.
#include <QGuiApplication>
#include <chrono>
#include <functional>

#include "cards_support.h"

namespace korvane::testing {
namespace {

using gui::testing::ofKind;
using gui::testing::Resolved;

// Whole seconds since the epoch, with the fraction cut off, in the form the ops documents use for
// heartbeats.
double unixNow() {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count());
}

// Every piece present. Chosen so that each value has one printed form: no halves at the cut, a
// heartbeat two minutes and a few seconds old (a second's drift still reads "2m").
api::OpsSide fullSide() {
  api::OpsSide side;
  side.Host = "alpha";
  side.Version = "v2.4.1";
  side.Runtime = "docker";
  api::Engine engine;
  engine.Equity = 10234.5;
  engine.Upnl = -12.5;
  engine.DrawdownPct = 3.5;
  engine.NTrades.value = 15;
  engine.WinRate = 0.533;
  engine.Positions.value = 2;
  engine.Auto.value = true;
  side.Engine = engine;
  // 125 seconds leaves 54 more before the text would turn to "3m", so a slow run does not change
  // it.
  side.Watchdog.emplace().T = unixNow() - 125;
  side.F2b = api::F2BStats{.Total = {7}};
  side.DiskPct = 42.3;
  // Ages are cut, not rounded: 90 seconds prints as "1m", and 3700 seconds, which is 1 h 1 min 40
  // s, as "1h01m".
  side.Fresh = api::Freshness{.NewsAgeS = 90, .SnapshotAgeS = 3700};
  return side;
}

// The text painted right after `key`: a key-value row's value.
std::optional<std::string> valueOf(const std::vector<std::string>& texts, std::string_view key) {
  // Writing the bound as i + 1 keeps an empty list from wrapping around and a key in last place
  // from reading past the end. The first match wins, so this relies on keys being unique among the
  // texts.
  for (std::size_t i = 0; i + 1 < texts.size(); ++i)
    if (texts[i] == key) return texts[i + 1];
  return std::nullopt;
}

// Unlike a helper that restarts the frame, layOut adds to the current one. A test that lays out
// more than once must call frame.start in between, or texts of both cards would end up in one
// list.
struct EngineCardTest : UiFixture {
  static constexpr int width = 500;
  Dimensions layOut(const std::optional<api::OpsSide>& side, std::string_view opsErr = {}) {
    Context c = frame.with(itemConstraints(width));
    // An empty optional is passed on as a null pointer, which is how the card learns that the side
    // is absent.
    return ui::engineCard(c, style(), ui::deriveEngine("本机", side ? &*side : nullptr, opsErr, now()));
  }
};

TEST_F(EngineCardTest, FullSideShowsEveryRowInOrder) {
  layOut(fullSide());
  // The order is paint order: header, version, equity, unrealised result, then key and value in
  // turn. The lookup of values by key depends on each value directly following its key.
  const std::vector<std::string> want = {
      "alpha", "docker", "本机", "AUTO", "v2.4.1", "10234.50", "浮动盈亏", "-12.50",
      "回撤", "3.50%", "平仓 / 胜率", "15 笔 / 53.3%", "持仓数", "2",
      "Watchdog 心跳", "2m", "磁盘占用", "42.3%", "F2B 封禁", "7", "新闻 / 快照", "1m / 1h01m",
  };
  EXPECT_EQ(textsOf(frame.ops), want);
  EXPECT_EQ(textNamed(frame.ops, "alpha").color, palette().text);
  EXPECT_EQ(textNamed(frame.ops, "本机").color, palette().muted);
  EXPECT_EQ(textNamed(frame.ops, "docker").color, palette().accent);
  EXPECT_EQ(textNamed(frame.ops, "10234.50").color, palette().text);
  EXPECT_EQ(textNamed(frame.ops, "-12.50").color, palette().red);
}

TEST_F(EngineCardTest, StackSpacingFromHeaderToRows) {
  // At two pixels per dp, a distance left unscaled would come out at half the expected value. The
  // card width is given in pixels and so stays at 500.
  frame.start({1180, 760}, 2);
  layOut(fullSide());
  const auto clips = ofKind(frame.ops, OpKind::Clip);  // runtime chip, mode chip
  ASSERT_EQ(clips.size(), 2u);
  const DrawnText host = textNamed(frame.ops, "alpha");
  // The header is as tall as its tallest piece, which may be the host text or either chip, so the
  // version is measured from the lowest bottom edge.
  const int headerBottom = std::max({host.rect.max.y, clips[0].rect.max.y, clips[1].rect.max.y});
  const DrawnText version = textNamed(frame.ops, "v2.4.1");
  const DrawnText equity = textNamed(frame.ops, "10234.50");
  // The shaped text drops the key's trailing space; its width keeps it.
  const DrawnText upnlKey = textNamed(frame.ops, "浮动盈亏");
  const DrawnText upnl = textNamed(frame.ops, "-12.50");
  const DrawnText firstKey = textNamed(frame.ops, "回撤");
  const DrawnText firstValue = textNamed(frame.ops, "3.50%");
  std::vector<Resolved> rules;
  for (const Resolved& r : ofKind(frame.ops, OpKind::Fill))
    if (r.op.color == palette().line) rules.push_back(r);
  // Just one fill in the divider colour is expected, the rule between the engine's figures and the
  // rows; the checks below index it without searching.
  ASSERT_EQ(rules.size(), 1u) << gui::describe(frame.ops);

  // Card inset 14 dp; every measure below in dp at two pixels each.
  EXPECT_EQ(host.rect.min.x, 28);
  EXPECT_EQ(version.rect.min.y, headerBottom + 4);
  EXPECT_EQ(equity.rect.min.y, version.rect.max.y + 16);
  // Key and value may differ in height, so the upper edge of the row is the smaller top and its
  // lower edge the larger bottom.
  EXPECT_EQ(std::min(upnlKey.rect.min.y, upnl.rect.min.y), equity.rect.max.y + 4);
  EXPECT_EQ(upnl.rect.min.x, upnlKey.rect.max.x);
  // The gap is 4 dp followed by 8 dp, 24 pixels in all; below the rule come 5 dp and 3 dp before
  // the first row.
  EXPECT_EQ(rules[0].rect.min.y, std::max(upnlKey.rect.max.y, upnl.rect.max.y) + 8 + 16);
  EXPECT_EQ(rules[0].rect, (Rect{{28, rules[0].rect.min.y}, {width - 28, rules[0].rect.min.y + 2}}));
  EXPECT_EQ(std::min(firstKey.rect.min.y, firstValue.rect.min.y), rules[0].rect.max.y + 10 + 6);
  // The mode chip stands at the right edge of the card's content.
  EXPECT_EQ(clips[1].rect.max.x, width - 28);
}

TEST_F(EngineCardTest, MissingPiecesDegradeRowByRow) {
  // Taken once and captured by value, so each case that shifts the heartbeat starts from the same
  // moment.
  const double now = unixNow();
  struct Case {
    const char* name;
    std::function<void(api::OpsSide&)> change;
    const char* key;
    std::optional<std::string> value;  // nullopt: no such row
  };
  // Missing data shows "-" and keeps its row, except the freshness record, whose row disappears. A
  // heartbeat at or below zero counts as missing, while one in the future is held at "0s". A win
  // rate of 53.3 reads the same as 0.533, so both scales are accepted.
  const Case cases[] = {
      {"no watchdog", [](api::OpsSide& s) { s.Watchdog.reset(); }, "Watchdog 心跳", "-"},
      {"heartbeat at 0", [](api::OpsSide& s) { s.Watchdog->T = 0; }, "Watchdog 心跳", "-"},
      {"negative heartbeat", [](api::OpsSide& s) { s.Watchdog->T = -5; }, "Watchdog 心跳", "-"},
      {"heartbeat in milliseconds with three actions",
       [now](api::OpsSide& s) {
         // 7230 seconds is 2 h 0 min 30 s, so the text has half a minute of slack before the next
         // change. Multiplying by 1000 checks that a millisecond stamp is recognised and scaled
         // back.
         s.Watchdog->T = (now - 7230) * 1000;
         s.Watchdog->Actions = {"\"restart\"", "1", "{}"};
       },
       "Watchdog 心跳", "2h00m · 动作 3"},
      {"heartbeat ahead of the clock", [now](api::OpsSide& s) { s.Watchdog->T = now + 3600; },
       "Watchdog 心跳", "0s"},
      {"no ban counter", [](api::OpsSide& s) { s.F2b.reset(); }, "F2B 封禁", "-"},
      {"no freshness record", [](api::OpsSide& s) { s.Fresh.reset(); }, "新闻 / 快照",
       std::nullopt},
      {"count beyond 32 bits", [](api::OpsSide& s) { s.F2b->Total.value = 5000000000; },
       "F2B 封禁", "5000000000"},
      {"win rate as a percentage", [](api::OpsSide& s) { s.Engine->WinRate = 53.3; },
       "平仓 / 胜率", "15 笔 / 53.3%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes its own fresh copy, so a piece removed by one case is present again in the
    // next.
    api::OpsSide side = fullSide();
    c.change(side);
    frame.start({1180, 760});
    layOut(side);
    // Both sides are optionals, so an expected nullopt passes only when the key is not drawn,
    // which is distinct from a row showing "-".
    EXPECT_EQ(valueOf(textsOf(frame.ops), c.key), c.value) << gui::describe(frame.ops);
  }
}

TEST_F(EngineCardTest, WithoutEngineNoModeChipAndNoEngineRows) {
  // The version is cleared as well, so neither it nor the engine leaves a text behind. Heartbeat,
  // disk, bans and freshness belong to the side itself and must survive the loss of the engine.
  api::OpsSide side = fullSide();
  side.Engine.reset();
  side.Version.clear();
  layOut(side);
  const std::vector<std::string> want = {
      "alpha", "docker", "本机", "Watchdog 心跳", "2m", "磁盘占用", "42.3%",
      "F2B 封禁", "7", "新闻 / 快照", "1m / 1h01m",
  };
  EXPECT_EQ(textsOf(frame.ops), want);
  for (const Resolved& r : ofKind(frame.ops, OpKind::Fill))
    EXPECT_NE(r.op.color, palette().line) << "no divider without an engine";
}

TEST_F(EngineCardTest, ThresholdsTurnRedAtTheirValue) {
  struct Case {
    double drawdown, disk;
    const char *drawdownText, *diskText;
    bool drawdownRed, diskRed;
  };
  // Both limits are inclusive: 20 and 85 are already red, and the values just under them are not.
  // The near values are exact at the printed precision, so the text never shows a limit that the
  // colour contradicts.
  const Case cases[] = {
      {20, 85, "20.00%", "85.0%", true, true},
      {19.99, 84.9, "19.99%", "84.9%", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drawdownText);
    api::OpsSide side = fullSide();
    side.Engine->DrawdownPct = c.drawdown;
    side.DiskPct = c.disk;
    frame.start({1180, 760});
    layOut(side);
    EXPECT_EQ(textNamed(frame.ops, c.drawdownText).color,
              c.drawdownRed ? palette().red : palette().text);
    EXPECT_EQ(textNamed(frame.ops, c.diskText).color, c.diskRed ? palette().red : palette().text);
  }
}

TEST_F(EngineCardTest, ModeChipFollowsHaltedThenAuto) {
  struct Case {
    bool halted, automatic;
    const char* text;
    Color color;
  };
  // Halted takes precedence, so automatic mode makes no difference in the first two cases; only an
  // engine that is not halted shows which mode it is in.
  const Case cases[] = {
      {true, true, "已暂停", palette().red},
      {true, false, "已暂停", palette().red},
      {false, true, "AUTO", palette().green},
      {false, false, "手动", palette().muted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    api::OpsSide side = fullSide();
    side.Engine->Halted.value = c.halted;
    side.Engine->Auto.value = c.automatic;
    frame.start({1180, 760});
    layOut(side);
    const auto texts = textsOf(frame.ops);
    ASSERT_GE(texts.size(), 4u);
    // Index 3 follows host, runtime and title. The length is asserted first because indexing a
    // shorter list would be undefined.
    EXPECT_EQ(texts[3], c.text);
    // The chip's background is its text colour at alpha 48 and must be painted first, or it would
    // tint the letters.
    EXPECT_TRUE(gui::testing::drawsInOrder(
        frame.ops, {{.kind = OpKind::Fill, .color = c.color.withAlpha(48)},
                    {.kind = OpKind::Text, .color = c.color, .text = c.text}}));
  }
}

TEST_F(EngineCardTest, HeaderSpacingWithAndWithoutHostAndRuntime) {
  {
    SCOPED_TRACE("runtime chip between the two 6 dp spacers");
    layOut(fullSide());
    const auto clips = ofKind(frame.ops, OpKind::Clip);
    const DrawnText host = textNamed(frame.ops, "alpha");
    const DrawnText title = textNamed(frame.ops, "本机");
    // The frame is at one pixel per dp here, so the 6 dp spacers can be compared as plain pixels.
    EXPECT_EQ(clips[0].rect.min.x, host.rect.max.x + 6);
    EXPECT_EQ(title.rect.min.x, clips[0].rect.max.x + 6);
  }
  {
    SCOPED_TRACE("no host, no runtime: \"?\" and both spacers");
    api::OpsSide side = fullSide();
    side.Host.clear();
    side.Runtime.clear();
    frame.start({1180, 760});
    layOut(side);
    const auto texts = textsOf(frame.ops);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "?");
    EXPECT_EQ(texts[1], "本机");
    // Without the runtime chip its two spacers stay and stand side by side, 6 + 6 = 12. An empty
    // host still takes up room through its "?".
    EXPECT_EQ(textNamed(frame.ops, "本机").rect.min.x - textNamed(frame.ops, "?").rect.max.x, 12);
    EXPECT_EQ(ofKind(frame.ops, OpKind::Clip).size(), 1u) << "only the mode chip";
  }
}

TEST_F(EngineCardTest, AbsentSidePlaceholder) {
  struct Case {
    std::string_view opsErr;
    const char* text;
    Color color;
  };
  const Case cases[] = {
      {"", "本机 · 暂无数据", palette().muted},
      {"HTTP 502", "本机 · 不可达", palette().red},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    frame.start({1180, 760});
    const Dimensions d = layOut(std::nullopt, c.opsErr);
    const auto texts = drawnTexts(frame.ops);
    ASSERT_EQ(texts.size(), 1u) << gui::describe(frame.ops);
    EXPECT_EQ(texts[0].text, c.text);
    EXPECT_EQ(texts[0].color, c.color);
    EXPECT_EQ(texts[0].align, gui::TextAlign::Middle);
    // The placeholder is inset by 14 dp and padded by 28 dp at top and bottom, so its card is the
    // text height plus 84 pixels.
    EXPECT_EQ(texts[0].rect.min, (gui::Point{14, 14 + 28}));
    EXPECT_EQ(texts[0].rect.width(), width - 28);
    EXPECT_EQ(d.size, (gui::Size{width, texts[0].rect.height() + 2 * 14 + 2 * 28}));
  }
  // A present side is shown in full whatever the error says; the error text itself never shows.
  frame.start({1180, 760});
  layOut(fullSide(), "HTTP 502");
  EXPECT_EQ(textsOf(frame.ops).front(), "alpha");
  // Searching for the number within each text also catches an error appended to some other label,
  // which an exact comparison would miss.
  for (const std::string& text : textsOf(frame.ops)) EXPECT_EQ(text.find("502"), std::string::npos);
}

struct EnginePairTest : UiFixture {
  // The outer border fills of the cards, in paint order.
  std::vector<Rect> cards() const {
    // Cards are recognised by border colour together with the 8 dp corner radius, because the
    // colour alone could match other fills. The radius is converted at the frame's current scale,
    // so call this after the layout it should describe.
    std::vector<Rect> out;
    for (const Resolved& r : ofKind(frame.ops, OpKind::Fill))
      if (r.op.color == palette().border && r.op.radius == frame.ctx.dp(8)) out.push_back(r.rect);
    return out;
  }
};

TEST_F(EnginePairTest, SideBySideFrom1040dpStackedBelow) {
  // The local side is complete and the peer is absent, which gives two cards of clearly different
  // heights.
  const Snap snap = snapOf(opsDoc(fullSide(), std::nullopt));
  for (const float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    const int wide = static_cast<int>(std::lround(1040 * scale));
    const int gap = static_cast<int>(std::lround(12 * scale));

    frame.start({wide, 760}, scale);
    Context c = frame.with(itemConstraints(wide));
    const ui::FrameView view = ui::deriveView(snap, now());
    Dimensions d = ui::enginePair(c, style(), view.engines);
    auto laid = cards();
    ASSERT_EQ(laid.size(), 2u) << gui::describe(frame.ops);
    // At scale 1 this is (1040 - 12) / 2 = 514, so the second card starts at 526. At 1.5 it is
    // (1560 - 18) / 2 = 771. The one-pixel tolerance below covers totals that do not halve evenly.
    const int half = (wide - gap) / 2;
    EXPECT_EQ(laid[0].min, (gui::Point{0, 0}));
    EXPECT_EQ(laid[1].min, (gui::Point{wide - half, 0}));
    EXPECT_EQ(laid[0].width() + gap + laid[1].width(), wide);
    EXPECT_LE(std::abs(laid[0].width() - laid[1].width()), 1);
    // Each card keeps its own height: the full local card is taller than the placeholder.
    EXPECT_GT(laid[0].height(), laid[1].height());
    // Side by side, the pair is as tall as its taller card; it does not add up the heights.
    EXPECT_EQ(d.size, (gui::Size{wide, laid[0].height()}));
    EXPECT_EQ(textNamed(frame.ops, "对端 · 暂无数据").color, palette().muted);

    // One pixel less than the limit is enough to stack: at 1.5, 1559 pixels is 1039.33 dp, which
    // must not be rounded up to 1040.
    frame.start({wide - 1, 760}, scale);
    // Restarting the frame calls for a new context with the narrower constraints. The derived view
    // can be kept, since it was built from the snapshot and the time, not from the width.
    c = frame.with(itemConstraints(wide - 1));
    d = ui::enginePair(c, style(), view.engines);
    laid = cards();
    ASSERT_EQ(laid.size(), 2u) << gui::describe(frame.ops);
    EXPECT_EQ(laid[0], (Rect{{0, 0}, {wide - 1, laid[0].max.y}}));
    EXPECT_EQ(laid[1].min, (gui::Point{0, laid[0].max.y + gap}));
    EXPECT_EQ(laid[1].width(), wide - 1);
    EXPECT_EQ(d.size, (gui::Size{wide - 1, laid[1].max.y}));
  }
}

// With no ops document, a single error applies to both sides, so the two cards change wording and
// colour together. Finding exactly two texts also shows that the error message is not drawn.
TEST_F(EnginePairTest, NoDocumentShowsBothPlaceholders) {
  struct Case {
    std::string opsErr;
    const char *local, *peer;
    Color color;
  };
  const Case cases[] = {
      {"", "本机 · 暂无数据", "对端 · 暂无数据", palette().muted},
      {"dial tcp: connection refused", "本机 · 不可达", "对端 · 不可达", palette().red},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local);
    frame.start({1180, 760});
    Context ctx = frame.with(itemConstraints(1170));
    Snap snap;
    snap.opsErr = c.opsErr;
    ui::enginePair(ctx, style(), ui::deriveView(snap, now()).engines);
    const auto texts = drawnTexts(frame.ops);
    ASSERT_EQ(texts.size(), 2u) << gui::describe(frame.ops);
    // Paint order is local first, then peer, so the index tells the sides apart.
    EXPECT_EQ(texts[0].text, c.local);
    EXPECT_EQ(texts[1].text, c.peer);
    EXPECT_EQ(texts[0].color, c.color);
    EXPECT_EQ(texts[1].color, c.color);
  }
}

}  // namespace
}  // namespace korvane::testing
