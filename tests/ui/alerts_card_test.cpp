// The alerts card over hand-made snapshots: the waiting line, the header's count chips and their
// gaps, the tinted rows and their cutting, and the colours across themes.
#include <QImage>
#include <QPainter>

#include "cards_support.h"
#include "gui/painter.h"

namespace korvane::testing {
namespace {

using gui::testing::ofKind;
using gui::testing::Resolved;

constexpr Color amber = Color::hex(0xB57700FF);

// Three criticals and two warnings: the local engine halted with a 25 % drawdown and a full
// disk; the peer without an engine summary and with its disk at 85 %.
api::OpsDoc threeCriticalTwoWarnings() {
  api::OpsSide local = healthySide();
  local.Engine->Halted.value = true;
  local.Engine->DrawdownPct = 25;
  local.DiskPct = 95;
  api::OpsSide peer;
  peer.Host = "node-b";
  peer.DiskPct = 85;
  return opsDoc(local, peer);
}

struct AlertsCardTest : UiFixture {
  static constexpr int width = 600;
  Dimensions layOut(const Snap& snap) {
    Context c = frame.with(itemConstraints(width));
    return ui::alertsCard(c, style(), ui::deriveAlerts(snap.ops.get(), snap.opsErr, now()));
  }
  // Row tints: the rounded fills at alpha 34.
  std::vector<Resolved> rowTints() const {
    std::vector<Resolved> out;
    for (const Resolved& r : ofKind(frame.ops, OpKind::Fill))
      if (r.op.color.a == 34) out.push_back(r);
    return out;
  }
};

TEST_F(AlertsCardTest, WaitsCentredWithNoDocumentAndNoError) {
  const Dimensions d = layOut(Snap{});
  const auto texts = drawnTexts(frame.ops);
  ASSERT_EQ(texts.size(), 1u) << gui::describe(frame.ops);
  const DrawnText& waiting = texts[0];
  EXPECT_EQ(waiting.text, "等待运维数据…");
  EXPECT_EQ(waiting.color, palette().muted);
  EXPECT_EQ(waiting.align, gui::TextAlign::Middle);
  // Card inset 14 plus the line's own 12 above and below; centred across the inner width.
  EXPECT_EQ(waiting.rect.min, (gui::Point{14, 26}));
  EXPECT_EQ(waiting.rect.width(), width - 28);
  EXPECT_EQ(d.size, (gui::Size{width, waiting.rect.height() + 2 * 14 + 2 * 12}));
  EXPECT_TRUE(rowTints().empty());
}

TEST_F(AlertsCardTest, HeaderCountsWithChipsOnlyForPresentSeverities) {
  api::OpsSide noEngine;
  noEngine.Host = "node-a";
  struct Chip {
    std::string text;
    Color color;
    int gap;  // from the previous header element's right edge
  };
  struct Case {
    const char* name;
    Snap snap;
    std::string total;
    std::vector<Chip> chips;
  };
  const Case cases[] = {
      {"all clear: the ok chip 10+6 dp from the total",
       snapOf(opsDoc(healthySide(), healthySide())),
       "当前 1 项",
       {{"正常 1", palette().green, 16}}},
      {"warnings only: 16 dp from the total",
       snapOf(opsDoc(noEngine, healthySide())),
       "当前 1 项",
       {{"警告 1", amber, 16}}},
      {"critical and warning", snapOf(threeCriticalTwoWarnings()), "当前 5 项",
       {{"严重 3", palette().red, 10}, {"警告 2", amber, 6}}},
      {"offline before any document", snapOf(nullptr, "HTTP 502"), "当前 1 项",
       {{"严重 1", palette().red, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame.start({1180, 760});
    layOut(c.snap);
    const DrawnText total = textNamed(frame.ops, c.total);
    EXPECT_EQ(total.color, palette().muted);

    // Every chip clips to its pill: first the header's, then one per row.
    const auto clips = ofKind(frame.ops, OpKind::Clip);
    ASSERT_EQ(clips.size(), c.chips.size() + rowTints().size()) << gui::describe(frame.ops);
    int right = total.rect.max.x;
    for (std::size_t i = 0; i < c.chips.size(); ++i) {
      const Chip& want = c.chips[i];
      const Rect pill = clips[i].rect;
      EXPECT_EQ(pill.min.x - right, want.gap) << want.text;
      const DrawnText text = textNamed(frame.ops, want.text);
      EXPECT_EQ(text.color, want.color);
      EXPECT_GE(text.rect.min.x, pill.min.x);
      EXPECT_LE(text.rect.max.x, pill.max.x);
      right = pill.max.x;
    }
  }
}

TEST_F(AlertsCardTest, RowsAreTintedAtAlpha34UnderChipsAt48AndStand7dpApart) {
  // At two pixels per dp every measure shows whether it was converted.
  frame.start({1180, 760}, 2);
  const Dimensions d = layOut(snapOf(threeCriticalTwoWarnings()));
  const auto tints = rowTints();
  ASSERT_EQ(tints.size(), 5u) << gui::describe(frame.ops);
  const Color red = palette().red;
  const Color rowColors[] = {red, red, red, amber, amber};
  const auto clips = ofKind(frame.ops, OpKind::Clip);
  ASSERT_EQ(clips.size(), 2u + 5u);

  // The header's bottom: its tallest element, text or chip.
  const DrawnText total = textNamed(frame.ops, "当前 5 项");
  const int headerBottom = std::max({total.rect.max.y, clips[0].rect.max.y, clips[1].rect.max.y});
  EXPECT_EQ(tints[0].rect.min.y - headerBottom, 20);  // 10 dp

  for (std::size_t i = 0; i < tints.size(); ++i) {
    SCOPED_TRACE(i);
    const Resolved& tint = tints[i];
    EXPECT_EQ(tint.op.color, rowColors[i].withAlpha(34));
    EXPECT_EQ(tint.op.radius, 14);  // 7 dp
    EXPECT_EQ(tint.rect.min.x, 28);
    EXPECT_EQ(tint.rect.width(), width - 56);
    if (i > 0) {
      EXPECT_EQ(tint.rect.min.y - tints[i - 1].rect.max.y, 14);  // 7 dp
    }
    // The chip sits 10 dp inside the row, its background the same hue at 48.
    const Rect pill = clips[2 + i].rect;
    EXPECT_EQ(pill.min.x, tint.rect.min.x + 20);
    EXPECT_TRUE(gui::testing::drawsInOrder(
        frame.ops, {{.kind = OpKind::Fill, .rect = tint.rect, .color = rowColors[i].withAlpha(34)},
                    {.kind = OpKind::Fill, .rect = pill, .color = rowColors[i].withAlpha(48)}}));
  }
  EXPECT_EQ(d.size.height, tints.back().rect.max.y + 28);

  // The first row's texts: severity, then the title 9 dp after the chip, the detail 2 dp below.
  const DrawnText severity = textNamed(frame.ops, "严重");
  EXPECT_EQ(severity.color, red);
  const DrawnText title = textNamed(frame.ops, "本机 · 策略已熔断");
  EXPECT_EQ(title.color, red);
  EXPECT_EQ(title.rect.min.x, clips[2].rect.max.x + 18);
  const DrawnText detail = textNamed(frame.ops, "自动策略处于 HALTED 状态");
  EXPECT_EQ(detail.color, palette().muted);
  EXPECT_EQ(detail.rect.min.x, title.rect.min.x);
  EXPECT_EQ(detail.rect.min.y, title.rect.max.y + 4);
}

// A row is as tall whatever the script of its detail (one line each), at 1x and 2x.
TEST_F(AlertsCardTest, RowsAreAsTallWhateverTheScriptOfTheirDetail) {
  const char* details[] = {"聚合快照未返回该节点", "HTTP 502", "当前回撤 25.00%", "超时 timeout", "鑫淼"};
  for (const float pxPerDp : {1.0f, 2.0f}) {
    SCOPED_TRACE(pxPerDp);
    std::optional<int> height;
    for (const char* detail : details) {
      SCOPED_TRACE(detail);
      frame.start({1180, 760}, pxPerDp);
      Context c = frame.with(itemConstraints(width));
      const OpsAlert alert{.Severity = AlertSeverity::Critical, .Code = "ops-offline", .Scope = "数据源",
                           .Title = "运维接口不可达", .Detail = detail};
      const Dimensions d = ui::alertRow(c, style(), alert);
      ASSERT_EQ(textNamed(frame.ops, detail).text, detail);  // one line, not cut
      if (!height) height = d.size.height;
      EXPECT_EQ(d.size.height, *height);
    }
  }
}

TEST_F(AlertsCardTest, FailedFetchAfterAGoodOneShowsTheErrorAmongTheDocumentsAlerts) {
  api::OpsSide local = healthySide();
  local.DiskPct = 93;
  layOut(snapOf(opsDoc(local, healthySide()), "Get \"/data/ops.json\": timeout"));
  const std::vector<std::string> want = {
      "当前 2 项",
      "严重 2",
      "严重",
      "数据源 · 运维接口不可达",
      "Get \"/data/ops.json\": timeout",
      "严重",
      "本机 · 磁盘空间紧张",
      "已使用 93.0%",
  };
  EXPECT_EQ(textsOf(frame.ops), want);
}

TEST_F(AlertsCardTest, LongTitleCutToOneLineAndDetailToTwo) {
  const OpsAlert alert{
      .Severity = AlertSeverity::Warning,
      .Code = "disk-warning",
      .Scope = "对端",
      .Title = "磁盘占用偏高磁盘占用偏高磁盘占用偏高磁盘占用偏高磁盘占用偏高磁盘占用偏高",
      .Detail = std::string(400, 'x'),
  };
  Context c = frame.with(itemConstraints(260));
  const Dimensions d = ui::alertRow(c, style(), alert);
  EXPECT_EQ(d.size.width, 260);
  const auto texts = drawnTexts(frame.ops);
  ASSERT_EQ(texts.size(), 3u) << gui::describe(frame.ops);
  const std::string& title = texts[1].text;
  const std::string& detail = texts[2].text;
  EXPECT_TRUE(title.starts_with("对端 · 磁盘")) << title;
  EXPECT_TRUE(title.ends_with("…")) << title;
  EXPECT_EQ(title.find('\n'), std::string::npos) << title;
  EXPECT_EQ(std::count(detail.begin(), detail.end(), '\n'), 1) << detail;
  EXPECT_TRUE(detail.ends_with("…")) << detail;
  // The text column takes what the chip and the 9 dp gap leave of the inset row.
  EXPECT_LE(texts[2].rect.max.x, 250);
}

TEST_F(AlertsCardTest, ColoursFollowTheThemeExceptTheWarningAmber) {
  for (const theme::PaletteEntry& entry : theme::paletteTable()) {
    SCOPED_TRACE(theme::Label(entry.theme));
    theme::applyTheme(entry.theme);
    EXPECT_EQ(ui::alertColor(entry.palette, AlertSeverity::Critical), entry.palette.red);
    EXPECT_EQ(ui::alertColor(entry.palette, AlertSeverity::Warning), amber);
    EXPECT_EQ(ui::alertColor(entry.palette, AlertSeverity::Ok), entry.palette.green);
    EXPECT_EQ(ui::alertColor(entry.palette, static_cast<AlertSeverity>(7)), entry.palette.green);

    frame.start({1180, 760});
    layOut(snapOf(nullptr, "HTTP 502"));
    EXPECT_TRUE(gui::testing::drawsInOrder(
        frame.ops, {{.kind = OpKind::Fill, .color = entry.palette.red.withAlpha(34)},
                    {.kind = OpKind::Text, .color = entry.palette.red, .text = "数据源 · 运维接口不可达"}}));
  }
}

TEST_F(AlertsCardTest, ChipStandsOutFromItsRowOnScreen) {
  const Color red = palette().red;
  layOut(snapOf(nullptr, "HTTP 502"));
  const auto tints = rowTints();
  const auto clips = ofKind(frame.ops, OpKind::Clip);
  ASSERT_EQ(tints.size(), 1u);
  ASSERT_EQ(clips.size(), 2u);

  QImage image(width, tints[0].rect.max.y + 20, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    gui::paint(painter, frame.ops);
  }
  // Inside the row, left of the chip: only the 34 tint over the card; inside the chip's padding,
  // left of its text: the 48 fill over that tint.
  const Rect pill = clips[1].rect;
  const QColor row = image.pixelColor(tints[0].rect.min.x + 5, pill.min.y + pill.height() / 2);
  const QColor chip = image.pixelColor(pill.min.x + 3, pill.min.y + pill.height() / 2);
  const QColor plain = image.pixelColor(5, tints[0].rect.max.y + 10);
  // Each layer moves the pixel further from the blank surface towards red.
  auto distance = [&](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
  };
  const QColor pureRed(red.r, red.g, red.b);
  EXPECT_LT(distance(row, pureRed), distance(plain, pureRed));
  EXPECT_LT(distance(chip, pureRed), distance(row, pureRed));
}

}  // namespace
}  // namespace korvane::testing
