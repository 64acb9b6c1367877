// The top bar on the op list: the one-row and two-row forms around 1040 dp, the spacing between
// its pieces, the buttons' looks and clickables, and the status line's six states.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state/servers.h"
#include "shaped.h"
#include "ui_fixture.h"

namespace korvane::ui {
namespace {

using namespace std::chrono_literals;
using gui::Constraints;
using gui::OpKind;
using gui::Point;
using gui::Rect;
using gui::Size;
using gui::testing::ofKind;
using gui::testing::Resolved;
using testing::anyRunIn;
using testing::pixelSizeOf;

Color pixelOf(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return Color{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
               static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.alpha())};
}
// Two colours within `tolerance` in every channel.
bool near(Color a, Color b, int tolerance) {
  // The channels arrive as int, so a difference such as 10 - 12 is -2 before abs is taken; a
  // tolerance of 0 demands equal colours.
  const auto close = [&](int x, int y) { return std::abs(x - y) <= tolerance; };
  return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b) && close(a.a, b.a);
}

// Lays the bar out and reads the recorded ops back. The fixture's `ui.controls` own the
// clickables, so hit areas can be matched to buttons by address.
struct TopBarTest : korvane::testing::UiFixture {
  // The background choice is process-wide and would leak into the next test. The button test
  // expects the zero choice's name without setting it, so it depends on this reset.
  ~TopBarTest() override { theme::detail::setCurrentBackground(theme::BackgroundChoice{0}); }

  // Lays the top bar out as the frame does: the full width given exactly, the height loose.
  Dimensions layTopBar(int width, float pxPerDp, const Snap& snap) {
    frame.start({width, 400}, pxPerDp);
    frame.ctx.constraints = Constraints{{width, 0}, {width, 400}};
    // Here `ui::` is the namespace although the fixture has a member called `ui`: name lookup
    // before a double colon ignores objects.
    const ui::TopBarView view = ui::deriveTopBar(snap);
    return ui::topBar(frame.ctx, style(), ui.controls, {view, theme::currentTheme(), theme::currentBackground()});
  }
  std::string textOf(const Resolved& r) const { return frame.ops.textAt(r.op.index).text; }
  std::vector<Resolved> texts() const { return ofKind(frame.ops, OpKind::Text); }
  // Button backgrounds: the only rounded fills the top bar draws while nothing is hovered.
  std::vector<Resolved> buttons() const { return ofKind(frame.ops, OpKind::Fill); }
  // Returns the first exact match in drawing order. When there is none it records a failure and
  // hands back an empty result, so the test runs on and its later position checks fail as well.
  Resolved text(std::string_view shown) const {
    for (const Resolved& r : texts())
      if (textOf(r) == shown) return r;
    ADD_FAILURE() << "no text \"" << shown << "\" in\n" << gui::describe(frame.ops);
    return {};
  }
};

TEST_F(TopBarTest, CompactIsBelow1040DpInWholePixels) {
  struct Case {
    float pxPerDp;
    int width;
    bool compact;
  };
  // The limit scales with the density: 1040 dp are 1560 px at 1.5 and 1300 px at 1.25. One pixel
  // less is already compact, even where that pixel is a fraction of a dp.
  const Case cases[] = {{1, 1040, false}, {1, 1039, true},   {1, 1400, false},
                        {2, 2080, false}, {2, 2079, true},   {1.5F, 1560, false},
                        {1.5F, 1559, true}, {1.25F, 1300, false}, {1.25F, 1299, true}};
  for (const Case& c : cases) {
    frame.start({c.width, 100}, c.pxPerDp);
    EXPECT_EQ(ui::compact(frame.ctx), c.compact) << c.width << " px at " << c.pxPerDp;
  }
}

// At exactly 1040 dp everything sits in one row, in order, with the gaps of the layout.
TEST_F(TopBarTest, OneRowAtExactly1040Dp) {
  for (const float pxPerDp : {1.0F, 2.0F}) {
    SCOPED_TRACE(pxPerDp);
    // Turns dp into whole pixels by rounding, so 18 dp are 18 px at 1x and 36 px at 2x.
    const auto px = [&](float dp) { return static_cast<int>(std::lround(dp * pxPerDp)); };
    const int width = px(1040);
    const Dimensions d = layTopBar(width, pxPerDp, Snap{});
    EXPECT_EQ(d.size.width, width);

    const Resolved title = text("瞭望舱");
    const Resolved subtitle = text("BTC 量化站");
    // A default Snap has no fetch, no error and no time, so the status is in its last,
    // "connecting" state.
    const Resolved status = text("连接中…");
    const auto fills = buttons();
    // Three servers, theme, background and refresh. The count is asserted because the fills are
    // picked by index below, in left-to-right drawing order.
    ASSERT_EQ(fills.size(), 6U) << gui::describe(frame.ops);
    const Rect srv0 = fills[0].rect, srv1 = fills[1].rect, srv2 = fills[2].rect;
    const Rect themeButton = fills[3].rect, backgroundButton = fills[4].rect,
               refresh = fills[5].rect;

    EXPECT_EQ(title.rect.min.x, 0);
    EXPECT_EQ(subtitle.rect.min.x, title.rect.max.x + px(8));
    EXPECT_EQ(srv0.min.x, subtitle.rect.max.x + px(18));
    EXPECT_EQ(srv1.min.x, srv0.max.x + px(6));
    EXPECT_EQ(srv2.min.x, srv1.max.x + px(6));
    EXPECT_EQ(themeButton.min.x, srv2.max.x + px(8));
    EXPECT_EQ(backgroundButton.min.x, themeButton.max.x + px(6));
    // The status has no width of its own: it takes what is left between the background button and
    // refresh, less 10 dp on either side, which pushes refresh to the right edge. End alignment
    // keeps its text beside that button.
    EXPECT_EQ(status.rect.min.x, backgroundButton.max.x + px(10));
    EXPECT_EQ(status.rect.max.x, refresh.min.x - px(10));
    EXPECT_EQ(status.op.align, gui::TextAlign::End);
    EXPECT_EQ(refresh.max.x, width);

    // One row: every piece centred on the same line, the row as tall as its tallest piece.
    int tallest = 0;
    for (const Rect r : {title.rect, subtitle.rect, status.rect, srv0, srv1, srv2, themeButton,
                         backgroundButton, refresh})
      tallest = std::max(tallest, r.height());
    EXPECT_EQ(d.size.height, tallest);
    // The integer division drops the half pixel, so a 17 px text in a 30 px row starts at 6, not
    // 6.5.
    for (const Rect r : {title.rect, subtitle.rect, status.rect, srv0, themeButton, refresh})
      EXPECT_EQ(r.min.y, (tallest - r.height()) / 2);
  }
}

// One pixel less: the title row (title, subtitle, status, refresh), 8 dp, then the control row.
TEST_F(TopBarTest, TwoRowsOnePixelBelow1040Dp) {
  for (const float pxPerDp : {1.0F, 2.0F}) {
    SCOPED_TRACE(pxPerDp);
    const auto px = [&](float dp) { return static_cast<int>(std::lround(dp * pxPerDp)); };
    // Subtracting a single pixel after scaling, 2079 at 2x, is enough to switch forms; a whole dp
    // is not needed.
    const int width = px(1040) - 1;
    const Dimensions d = layTopBar(width, pxPerDp, Snap{});
    EXPECT_EQ(d.size.width, width);

    const Resolved title = text("瞭望舱");
    const Resolved subtitle = text("BTC 量化站");
    const Resolved status = text("连接中…");
    const auto fills = buttons();
    ASSERT_EQ(fills.size(), 6U) << gui::describe(frame.ops);
    // The title row is drawn first, so refresh leads the fills here, whereas in the one-row form
    // it comes last.
    const Rect refresh = fills[0].rect;
    const Rect srv0 = fills[1].rect, srv1 = fills[2].rect, srv2 = fills[3].rect;
    const Rect themeButton = fills[4].rect, backgroundButton = fills[5].rect;

    EXPECT_EQ(title.rect.min.x, 0);
    EXPECT_EQ(subtitle.rect.min.x, title.rect.max.x + px(8));
    // With the controls moved down, the status starts after the subtitle and again takes up the
    // remaining width of its row.
    EXPECT_EQ(status.rect.min.x, subtitle.rect.max.x + px(10));
    EXPECT_EQ(status.rect.max.x, refresh.min.x - px(10));
    EXPECT_EQ(refresh.max.x, width);
    // The two rows are measured separately: this height comes from the title row's four pieces
    // alone, and the control row centres its buttons in its own.
    const int firstRow =
        std::max({title.rect.height(), subtitle.rect.height(), status.rect.height(),
                  refresh.height()});
    for (const Rect r : {title.rect, subtitle.rect, status.rect, refresh})
      EXPECT_EQ(r.min.y, (firstRow - r.height()) / 2);

    EXPECT_EQ(srv0.min.x, 0);
    EXPECT_EQ(srv1.min.x, srv0.max.x + px(6));
    EXPECT_EQ(srv2.min.x, srv1.max.x + px(6));
    EXPECT_EQ(themeButton.min.x, srv2.max.x + px(8));
    EXPECT_EQ(backgroundButton.min.x, themeButton.max.x + px(6));
    const int secondTop = firstRow + px(8);
    int secondRow = 0;
    for (const Rect r : {srv0, srv1, srv2, themeButton, backgroundButton})
      secondRow = std::max(secondRow, r.height());
    for (const Rect r : {srv0, srv1, srv2, themeButton, backgroundButton})
      EXPECT_EQ(r.min.y, secondTop + (secondRow - r.height()) / 2);
    // Nothing follows the control row, so the bar's height is the first row, the gap and the
    // second row.
    EXPECT_EQ(d.size.height, secondTop + secondRow);
  }
}

// Each button: its background and corner radius, its label centred inside its inset at its size
// and colour, and a pointing-hand hit area over it for the right clickable.
TEST_F(TopBarTest, ButtonsHaveTheirSurfacesInsetsAndClickables) {
  // Has to come before the layout: the expected label 主题 糖果 and the colours taken from the palette
  // below both depend on this choice.
  theme::applyTheme(theme::ThemeChoice::Candy);
  const float pxPerDp = 2;
  const auto px = [&](float dp) { return static_cast<int>(std::lround(dp * pxPerDp)); };
  Snap snap;
  // Selects the third server, so its button alone among the three gets the accent surface.
  snap.srv = 2;
  // At 1200 dp the bar has one row, which makes the drawing order of the fills match the order of
  // the table below.
  layTopBar(px(1200), pxPerDp, snap);
  const theme::themeSpec& p = palette();

  struct Want {
    std::string label;
    const gui::Clickable* clickable;
    Color surface, ink;
    // The horizontal inset in dp and the text size in sp; the vertical inset is 6 dp for all six
    // buttons.
    float side, textSp;
  };
  const Want want[] = {
      {std::string(servers[0].label), &ui.controls.srvBtns[0], p.card, p.muted, 12, 13},
      {std::string(servers[1].label), &ui.controls.srvBtns[1], p.card, p.muted, 12, 13},
      {std::string(servers[2].label), &ui.controls.srvBtns[2], theme::accentSurface(theme::currentPalette()), p.buttonText, 12, 13},
      {"主题 糖果", &ui.controls.themeBtn, p.card, p.accent, 10, 12},
      {"背景 星光少女", &ui.controls.backgroundBtn, p.card, p.accent, 10, 12},
      {"立即刷新", &ui.controls.refreshBtn, theme::accentSurface(theme::currentPalette()), p.buttonText, 14, 13},
  };
  const auto fills = buttons();
  const auto hits = ofKind(frame.ops, OpKind::HitArea);
  ASSERT_EQ(fills.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const Want& w = want[i];
    SCOPED_TRACE(w.label);
    const Resolved label = text(w.label);
    const Rect surface = fills[i].rect;
    EXPECT_EQ(fills[i].op.color, w.surface);
    EXPECT_EQ(fills[i].op.radius, px(8));
    EXPECT_EQ(label.op.color, w.ink);
    // At this density 13 sp text is drawn at 26 px and 12 sp text at 24 px.
    EXPECT_EQ(pixelSizeOf(frame.ops.textAt(label.op.index)), px(w.textSp));
    EXPECT_EQ(label.rect.min, (Point{surface.min.x + px(w.side), surface.min.y + px(6)}));
    // With the line above, this pins the button to its label plus the insets. A server button at
    // 2x is therefore 48 px wider and 24 px taller than its text.
    EXPECT_EQ(surface.max, (Point{label.rect.max.x + px(w.side), label.rect.max.y + px(6)}));

    // Looks the hit area up by the clickable's address, so the test does not depend on hit areas
    // being recorded in the same order as the fills.
    const auto hit = std::find_if(hits.begin(), hits.end(), [&](const Resolved& h) {
      return h.op.target == w.clickable;
    });
    ASSERT_NE(hit, hits.end());
    EXPECT_EQ(hit->rect, surface);
    EXPECT_EQ(hit->op.cursor, gui::Cursor::Pointer);
  }
}

// The selected server's button is bold buttonText on accentSurface, the others normal muted on
// card; all three in the monospaced face.
TEST_F(TopBarTest, SelectedServerButtonStandsOut) {
  // Calls the server buttons on their own, with the selection passed as an argument instead of
  // read from a Snap, and makes each of the three the selected one in turn.
  for (std::int64_t selected = 0; selected < 3; ++selected) {
    SCOPED_TRACE(selected);
    frame.start({800, 100});
    frame.ctx.constraints = Constraints::loose({800, 100});
    ui::serverControls(frame.ctx, style(), ui.controls.srvBtns, ui::deriveTopBar(Snap{}).serverLabels,
                       selected);
    const auto fills = buttons();
    const auto labels = texts();
    ASSERT_EQ(fills.size(), 3U);
    ASSERT_EQ(labels.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
      const bool isSelected = static_cast<std::int64_t>(i) == selected;
      const gui::ShapedText& shaped = frame.ops.textAt(labels[i].op.index);
      EXPECT_EQ(shaped.text, servers[i].label);
      EXPECT_EQ(fills[i].op.color, isSelected ? theme::accentSurface(theme::currentPalette()) : palette().card);
      EXPECT_EQ(labels[i].op.color, isSelected ? palette().buttonText : palette().muted);
      // Checks each run and not just the first, because a label may be split between faces and the
      // fallback face has to follow the weight too.
      for (const QGlyphRun& run : shaped.lines.at(0).runs)
        EXPECT_EQ(run.rawFont().weight(), isSelected ? 700 : 400) << run.rawFont().familyName().toStdString();
      // Only a label that starts with a Latin letter is certain to have a glyph from the
      // monospaced face.
      if (shaped.text.front() >= 'a' && shaped.text.front() <= 'z') {
        EXPECT_TRUE(anyRunIn(shaped, "JetBrains Mono")) << shaped.text;
      }
    }
    EXPECT_EQ(fills[1].rect.min.x, fills[0].rect.max.x + 6);
    EXPECT_EQ(fills[2].rect.min.x, fills[1].rect.max.x + 6);
  }
}

// A server button is as tall with a Chinese label as with a Latin one, selected (bold) or not, at
// 1x and 2x: the label's line is the monospaced face's whichever face draws its glyphs.
TEST_F(TopBarTest, ServerButtonsAreAsTallWhateverTheScriptOfTheirLabel) {
  struct Case {
    float pxPerDp;
    std::int64_t selected;
    int height;  // 6 dp above and below one line of JetBrains Mono at 13 sp
  };
  // At 1x, 30 px are 6 + 18 + 6; at 2x, 59 px are 12 + 35 + 12. The text line is rounded at each
  // density, so the height is not simply doubled. The selections make the Chinese label normal in
  // one case and bold in the other.
  const Case cases[] = {{1, 2, 30}, {1, 0, 30}, {2, 2, 59}, {2, 1, 59}};
  const std::array<std::string_view, 3> labels = {"总控", "nv2", "nv"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pxPerDp) + "x, selected " + std::to_string(c.selected));
    frame.start({800, 200}, c.pxPerDp);
    frame.ctx.constraints = Constraints::loose({800, 200});
    const Dimensions d = ui::serverControls(frame.ctx, style(), ui.controls.srvBtns, labels, c.selected);
    const auto fills = buttons();
    ASSERT_EQ(fills.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(labels[i]);
      EXPECT_EQ(fills[i].rect.height(), c.height);
      // Buttons of equal height need no centring offset, so each starts at the top of the row.
      EXPECT_EQ(fills[i].rect.min.y, 0);
      // Compares the label's line with that of "nv2". The lookup is by the whole text, so "nv"
      // does not pick up "nv2".
      EXPECT_EQ(text(labels[i]).rect.height(), text("nv2").rect.height());
    }
    EXPECT_EQ(d.size.height, c.height);
  }
}

// The health badge in every palette at 1x and 2x, in both forms: a dot of alertColor in each
// button's top-right corner, centred 6 dp from its top and right edges, on an opaque ring of the
// button's own surface, and none for a server with nothing stored. Everything else the top bar
// draws stays exactly where and as it was.
TEST_F(TopBarTest, HealthBadgeSitsInEachButtonsCornerAndMovesNothing) {
  Snap snap;
  snap.srv = 1;
  // The two views differ only in `health`, so any other difference between their layouts is caused
  // by the badges.
  TopBarView plain = deriveTopBar(snap);
  TopBarView badged = plain;
  badged.health[0].worst = AlertSeverity::Critical;
  badged.health[1].worst = AlertSeverity::Warning;  // selected
  badged.health[2] = {};                             // nothing stored
  // These point into `badged`, which must stay alive and unchanged while they are in use; null
  // stands for a button without a badge.
  const AlertSeverity* const kinds[3] = {&*badged.health[0].worst, &*badged.health[1].worst, nullptr};

  struct Shape {
    OpKind kind;
    Rect rect;
    Color color;
    bool operator==(const Shape&) const = default;
  };
  // Everything but the badges' paths, in window coordinates.
  const auto shapes = [&] {
    // Walks the ops and shifts each rectangle by its origin, so a piece moved by its parent is
    // noticed too. Order counts as well, since the lists are compared element by element.
    std::vector<Shape> all;
    frame.ops.walk([&](const gui::Op& op, Point origin) {
      if (op.kind != OpKind::FillPath) all.push_back({op.kind, op.rect.translated(origin), op.color});
    });
    return all;
  };
  for (const theme::ThemeChoice choice :
       {theme::ThemeChoice::Sky, theme::ThemeChoice::Candy, theme::ThemeChoice::Mint}) {
    theme::applyTheme(choice);
    const theme::themeSpec& pal = palette();
    for (const float scale : {1.0F, 2.0F}) {
      // One width on either side of 1040 dp: 1180 gives the one-row form and 900 the two-row form.
      for (const int widthDp : {1180, 900}) {
        SCOPED_TRACE(std::string(theme::Label(choice)) + " at " + std::to_string(scale) + "x, " +
                     std::to_string(widthDp) + " dp");
        const int width = static_cast<int>(widthDp * scale);
        // Takes a view instead of a Snap because the health entries are filled in by hand after
        // deriving.
        const auto lay = [&](const TopBarView& view) {
          frame.start({width, static_cast<int>(200 * scale)}, scale);
          frame.ctx.constraints = Constraints{{width, 0}, {width, static_cast<int>(200 * scale)}};
          return topBar(frame.ctx, style(), ui.controls, {view, theme::currentTheme(), theme::currentBackground()});
        };
        const Dimensions before = lay(plain);
        // Must be read before the second layout, which starts the frame again and discards these
        // ops.
        const std::vector<Shape> without = shapes();
        const Dimensions after = lay(badged);
        EXPECT_EQ(after.size, before.size);
        EXPECT_TRUE(shapes() == without) << gui::describe(frame.ops);

        // Painted on the palette's own background, because a translucent surface only gets its
        // final colour when blended with what lies under it.
        const QImage image = gui::testing::paintToImage(frame.ops, {width, static_cast<int>(200 * scale)},
                                                        QColor(pal.bg.r, pal.bg.g, pal.bg.b));
        const auto at = [&](int x, int y) { return pixelOf(image, x, y); };
        const auto dp = [&](float v) { return static_cast<int>(std::lround(v * scale)); };
        const std::vector<Resolved> areas = ofKind(frame.ops, OpKind::HitArea);
        for (std::size_t i = 0; i < 3; ++i) {
          SCOPED_TRACE(servers[i].label);
          const auto found = std::ranges::find_if(
              areas, [&](const Resolved& r) { return r.op.target == &ui.controls.srvBtns[i]; });
          ASSERT_NE(found, areas.end());
          const Rect button = found->rect;
          const int cx = button.max.x - dp(6), cy = button.min.y + dp(6);
          // The button's own look beside the badge: its surface over the bar's background.
          const Color surface = at(button.min.x + dp(8), cy);
          if (kinds[i] == nullptr) {
            EXPECT_TRUE(near(at(cx, cy), surface, 0));
            continue;
          }
          const Color dot = alertColor(pal, *kinds[i]);
          // Whole pixels inside the dot, inside the ring, and just beyond it.
          EXPECT_TRUE(near(at(cx, cy), dot, 1));
          // The centre lies on a pixel corner, so this pixel and the one above are diagonal
          // neighbours across it, and the dot has to cover both.
          EXPECT_TRUE(near(at(cx - 1, cy - 1), dot, 1));
          // Server 1 is the selected one, so its ring is opaque accent and the ring on server 0 is
          // opaque card.
          const Color ringColor = (static_cast<std::int64_t>(i) == snap.srv ? theme::accentSurface(pal) : pal.card)
                                      .withAlpha(255);
          // A pixel is sampled at its centre, half a pixel past its index. Subtracting 0.5 to the
          // right and adding 0.5 upwards puts both samples equally far out: at 2x the offsets are
          // 7 and 8, and both centres lie 7.5 px, or 3.75 dp, from the middle.
          EXPECT_TRUE(near(at(cx + static_cast<int>(3.75F * scale - 0.5F), cy), ringColor, 2));
          EXPECT_TRUE(near(at(cx, cy - static_cast<int>(3.75F * scale + 0.5F)), ringColor, 2));
          // The ring ends 5 dp from the centre, so this is the first pixel to its left. It is
          // still in the 12 dp inset, so no label glyph can colour it.
          EXPECT_TRUE(near(at(cx - dp(5) - 1, cy), surface, 0));
          EXPECT_TRUE(near(at(cx, cy + dp(5)), at(cx, cy + dp(5) + 1), 0)) << "below the ring: the surface";
        }
      }
    }
  }
}

TEST_F(TopBarTest, TitleIsBoldAndAppearanceButtonsNameTheCurrentChoices) {
  theme::applyTheme(theme::ThemeChoice::Mint);
  theme::detail::setCurrentBackground(theme::BackgroundChoice::CoralSunset);
  // One width per form, since the title and the appearance buttons sit in different rows below
  // 1040 dp.
  for (const int width : {1200, 900}) {
    SCOPED_TRACE(width);
    layTopBar(width, 1, Snap{});
    const Resolved title = text("瞭望舱");
    EXPECT_EQ(title.op.color, palette().text);
    const gui::ShapedText& shaped = frame.ops.textAt(title.op.index);
    // At 1 px per dp the pixel size equals the size in sp.
    EXPECT_EQ(pixelSizeOf(shaped), 17);
    EXPECT_EQ(shaped.lines.at(0).runs.at(0).rawFont().weight(), 700);
    EXPECT_EQ(text("BTC 量化站").op.color, palette().muted);
    EXPECT_EQ(text("主题 薄荷").op.color, palette().accent);
    EXPECT_EQ(text("背景 珊瑚夕照").op.color, palette().accent);
  }
}

// Sets TZ for the life of the object and puts the previous value back. The Windows C runtime
// reads the same POSIX-style TZ values.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    // Copies the old value at once, because setting the variable may invalidate the pointer getenv
    // returned. An unset variable leaves `previous_` empty, which is not the same as an empty
    // string.
    if (const char* old = std::getenv("TZ")) previous_ = old;
    set(zone);
  }
  // Passing null removes the variable again when it was not set before.
  ~LocalZone() { set(previous_ ? previous_->c_str() : nullptr); }
  // A copy would restore the old value a second time, possibly while another zone is in force.
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;

 private:
  static void set(const char* zone) {
#ifdef _WIN32
    // On Windows an empty value removes the variable, which matches the unset branch below.
    _putenv_s("TZ", zone != nullptr ? zone : "");
    // The C runtime caches the zone; without this call, conversions could go on using the old one.
    _tzset();
#else
    if (zone != nullptr) ::setenv("TZ", zone, 1);
    else ::unsetenv("TZ");
    ::tzset();
#endif
  }
  std::optional<std::string> previous_;
};

TEST_F(TopBarTest, StatusShowsTheFirstStateThatApplies) {
  using std::chrono::sys_days;
  // 01:05:07 UTC, which the zone set below turns into 09:05:07.
  const auto fetchedAt = sys_days{std::chrono::year{2026} / 1 / 2} + 1h + 5min + 7s;  // UTC
  const theme::themeSpec& p = palette();
  struct Case {
    const char* name;
    bool fetching;
    std::int64_t srv;
    const char *opsErr, *paperErr;
    bool fetched;
    std::string text;
    Color colour;
  };
  // The rows follow the order of precedence: fetching, both failed, ops failed, paper failed,
  // fetched, nothing yet. An earlier state hides the later ones, a double failure names the
  // selected server, and the error messages themselves are not shown.
  const Case cases[] = {
      {"fetching over both errors", true, 1, "timeout", "503", true, "刷新中…", p.accent},
      {"fetching at first", true, 0, "", "", false, "刷新中…", p.accent},
      {"both failed, first", false, 0, "x", "y", true, "总控 不可达", p.red},
      {"both failed, second", false, 1, "x", "y", false,
       std::string(servers[1].label) + " 不可达", p.red},
      {"ops failed", false, 2, "connection refused", "", true, "ops 接口不可达", p.red},
      {"paper failed", false, 0, "", "HTTP 500", true, "paper 接口不可达", p.red},
      {"fetched", false, 0, "", "", true, "已更新 09:05:07", p.muted},
      {"nothing yet", false, 0, "", "", false, "连接中…", p.muted},
  };
  // POSIX counts offsets westwards, so "CST-8" is eight hours ahead of UTC. It stays in force for
  // the whole loop because the time is formatted inside deriveTopBar.
  const LocalZone shanghai("CST-8");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Snap snap;
    snap.fetching = c.fetching;
    snap.srv = c.srv;
    snap.opsErr = c.opsErr;
    snap.paperErr = c.paperErr;
    if (c.fetched) snap.lastFetch = fetchedAt;

    // The label is checked before layout because a text op does not carry its face, size or line
    // limit.
    const gui::Label status = ui::statusLabel(style(), ui::deriveTopBar(snap));
    EXPECT_EQ(status.text, c.text);
    EXPECT_EQ(status.color, c.colour);
    EXPECT_EQ(status.size, 12);
    EXPECT_EQ(status.face, gui::Typeface::Proportional);
    EXPECT_EQ(status.maxLines, 1);

    layTopBar(1200, 1, snap);
    // While fetching, the status and the refresh button show the same words. This lookup returns
    // the first one drawn, the status, whose colour differs from the button's ink.
    EXPECT_EQ(text(c.text).op.color, c.colour);
    EXPECT_EQ(buttons().size(), 6U);
    // Called only for the failure it records if the refresh button lacks the expected label.
    text(c.fetching ? "刷新中…" : "立即刷新");
    if (c.fetching) {
      const auto all = texts();
      EXPECT_EQ(std::count_if(all.begin(), all.end(),
                              [&](const Resolved& r) { return textOf(r) == "刷新中…"; }),
                2);  // the status and the button
    }
  }
}

TEST_F(TopBarTest, UpdateTimeIsLocalTimeOnA24HourClock) {
  using std::chrono::sys_days;
  const auto at = sys_days{std::chrono::year{2026} / 7 / 14} + 13h + 5min + 7s;  // UTC
  struct Case {
    const char* zone;
    const char* text;
  };
  // From 13:05:07 UTC the zones give +0, +8, -5 and -3:30 hours. 21:05:07 shows that the clock
  // does not wrap at twelve, and 09:35:07 that offsets of half an hour are honoured.
  for (const Case c : {Case{"UTC0", "已更新 13:05:07"}, Case{"CST-8", "已更新 21:05:07"},
                       Case{"EST+5", "已更新 08:05:07"}, Case{"NST+3:30", "已更新 09:35:07"}}) {
    // Built before the view is derived and destroyed at the end of each pass, so one zone does not
    // carry over into the next.
    const LocalZone zone(c.zone);
    Snap snap;
    snap.lastFetch = at + 999ms;  // parts of a second are dropped, not rounded
    EXPECT_EQ(ui::deriveTopBar(snap).status, c.text) << c.zone;
  }
}

}  // namespace
}  // namespace korvane::ui
