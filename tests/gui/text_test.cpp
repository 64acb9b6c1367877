#include <QGuiApplication>
#include <gtest/gtest.h>

#include <QRawFont>

#include "gui/text.h"
#include "support.h"

namespace korvane::gui {
namespace {

using testing::Frame;

bool endsWithEllipsis(const std::string& s) {
  return s.size() >= ellipsis.size() && s.compare(s.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0;
}

TEST(Text, EmbeddedFacesRegister) { EXPECT_TRUE(loadFonts()); }

TEST(Text, CutsWithEllipsisToWidthAndMaximumLines) {
  const std::string pangram = "The quick brown fox jumps over the lazy dog";
  struct Case {
    const char* name;
    std::string text;
    int width, maxLines;
    bool truncated;
    std::size_t lines;
  };
  const Case cases[] = {
      {"fits", "Hello", 500, 1, false, 1},
      {"one line too narrow", pangram, 80, 1, true, 1},
      {"two lines, second cut", pangram, 80, 2, true, 2},
      {"no line limit", pangram, 80, 0, false, 5},
      {"chinese too narrow", "数据源 https://127.0.0.1:8443 · 每 30 秒自动刷新", 120, 1, true, 1},
      {"hard break beyond the limit", "first\nsecond", 500, 1, true, 1},
      {"nothing fits but the mark", "Wide", 3, 1, true, 1},
  };
  Shaper shaper;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = shaper.shape(c.text, Typeface::Proportional, FontWeight::Normal, 14, c.width, c.maxLines);
    EXPECT_EQ(t->truncated, c.truncated) << t->text;
    EXPECT_EQ(t->lines.size(), c.lines) << t->text;
    EXPECT_EQ(endsWithEllipsis(t->text), c.truncated) << t->text;
    if (c.width > 10) {
      EXPECT_LE(t->size.width, c.width);
    }
    // Only the last line is ever cut.
    const auto firstBreak = t->text.find('\n');
    if (firstBreak != std::string::npos) {
      EXPECT_EQ(t->text.substr(0, firstBreak).find(ellipsis), std::string::npos) << t->text;
    }
  }
  auto first = shaper.shape("first\nsecond", Typeface::Proportional, FontWeight::Normal, 14, 500, 1);
  EXPECT_EQ(first->text, "first…");
  auto twoLines = shaper.shape(pangram, Typeface::Proportional, FontWeight::Normal, 14, 80, 2);
  EXPECT_EQ(twoLines->text.rfind("The", 0), 0u) << "keeps the beginning: " << twoLines->text;
}

TEST(Text, CacheShapesUnchangedTextOnce) {
  Shaper shaper;
  auto a = shaper.shape("状态 ok", Typeface::Proportional, FontWeight::Medium, 12, 200, 1);
  auto b = shaper.shape("状态 ok", Typeface::Proportional, FontWeight::Medium, 12, 200, 1);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(shaper.shapings(), 1u);
  // Every part of the key matters.
  shaper.shape("状态 ok", Typeface::Monospace, FontWeight::Medium, 12, 200, 1);
  shaper.shape("状态 ok", Typeface::Proportional, FontWeight::Bold, 12, 200, 1);
  shaper.shape("状态 ok", Typeface::Proportional, FontWeight::Medium, 13, 200, 1);
  shaper.shape("状态 ok", Typeface::Proportional, FontWeight::Medium, 12, 100, 1);
  shaper.shape("状态 ok", Typeface::Proportional, FontWeight::Medium, 12, 200, 2);
  EXPECT_EQ(shaper.shapings(), 6u);
  EXPECT_EQ(shaper.cacheSize(), 6u);
}

TEST(Text, CacheStaysBoundedAndKeepsWhatIsInUse) {
  // Text that changes every frame (a clock, a price) must not grow the cache without end.
  Shaper shaper;
  for (int i = 0; i < 10000; ++i) {
    shaper.shape(std::to_string(i), Typeface::Monospace, FontWeight::Normal, 12, 100, 1);
    shaper.shape("steady", Typeface::Monospace, FontWeight::Normal, 12, 100, 1);
  }
  EXPECT_LE(shaper.cacheSize(), 8192u);
  const auto before = shaper.shapings();
  shaper.shape("steady", Typeface::Monospace, FontWeight::Normal, 12, 100, 1);
  EXPECT_EQ(shaper.shapings(), before) << "text shaped every frame stays cached";
}

QStringList familiesOf(const ShapedText& t, int* missing = nullptr) {
  QStringList families;
  for (const ShapedLine& line : t.lines)
    for (const QGlyphRun& run : line.runs) {
      families << run.rawFont().familyName();
      if (missing != nullptr)
        for (quint32 g : run.glyphIndexes()) *missing += g == 0 ? 1 : 0;  // the missing glyph
    }
  return families;
}

// The program's own Chinese is drawn by the built-in face in every face and weight, even where
// the system has Noto Sans CJK SC too: the same glyphs on every machine.
TEST(Text, ProgramsChineseComesFromTheBuiltInFace) {
  struct Case {
    Typeface face;
    FontWeight weight;
    const char* latin;
    int cjkWeight;  // the built-in face has Regular (400) and Bold (700) only
  };
  const Case cases[] = {
      {Typeface::Proportional, FontWeight::Normal, "Inter", 400},
      {Typeface::Proportional, FontWeight::Medium, "Inter", 400},
      {Typeface::Proportional, FontWeight::SemiBold, "Inter", 700},
      {Typeface::Proportional, FontWeight::Bold, "Inter", 700},
      {Typeface::Monospace, FontWeight::Normal, "JetBrains Mono", 400},
      {Typeface::Monospace, FontWeight::Bold, "JetBrains Mono", 700},
  };
  // The weight the face file itself declares (OS/2 usWeightClass); QRawFont::weight() answers
  // with the weight asked for.
  const auto weightClass = [](const QRawFont& font) {
    const QByteArray os2 = font.fontTable("OS/2");
    return os2.size() < 6 ? 0 : static_cast<unsigned char>(os2[4]) << 8 | static_cast<unsigned char>(os2[5]);
  };
  Shaper shaper;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latin + std::to_string(static_cast<int>(c.weight)));
    auto t = shaper.shape("瞭望舱 BTC 总控", c.face, c.weight, 16, 1000, 1);
    int missing = 0;
    const QStringList families = familiesOf(*t, &missing);
    EXPECT_EQ(missing, 0) << families.join(", ").toStdString();
    EXPECT_TRUE(families.contains(c.latin)) << families.join(", ").toStdString();
    for (const ShapedLine& line : t->lines)
      for (const QGlyphRun& run : line.runs) {
        if (run.rawFont().familyName() == c.latin) continue;
        EXPECT_EQ(run.rawFont().familyName().toStdString(), cjkFamily);
        EXPECT_EQ(weightClass(run.rawFont()), c.cjkWeight);
      }
  }
}

// Chinese the program did not write (a document's) is not in the built-in face; the system's
// faces still draw it.
TEST(Text, OtherChineseFallsBackToTheSystem) {
#ifdef _WIN32
  // Qt's offscreen platform on Windows has no system font database at all.
  if (QGuiApplication::platformName() == QStringLiteral("offscreen")) GTEST_SKIP() << "offscreen on Windows";
#endif
  Shaper shaper;
  auto t = shaper.shape("鑫淼", Typeface::Proportional, FontWeight::Normal, 16, 1000, 1);
  int missing = 0;
  const QStringList families = familiesOf(*t, &missing);
  EXPECT_EQ(missing, 0) << families.join(", ").toStdString();
  EXPECT_FALSE(families.contains(cjkFamily)) << families.join(", ").toStdString();
}

// A line is as tall as a line of the Latin face, whichever faces draw it, and every glyph stands
// on the same baseline; the CJK faces' own line spacing is about a fifth larger.
TEST(Text, LinesAreAsTallAsTheLatinFaceWhateverTheScript) {
  Shaper shaper;
  for (const Typeface face : {Typeface::Proportional, Typeface::Monospace}) {
    for (const int px : {11, 13, 24, 26}) {
      SCOPED_TRACE(std::to_string(px) + (face == Typeface::Monospace ? " mono" : " proportional"));
      const auto latin = shaper.shape("nv2", face, FontWeight::Normal, px, 1000, 1);
      for (const char* text : {"总控", "总控 nv2", "鑫淼", "严重 · 12%"}) {
        SCOPED_TRACE(text);
        const auto t = shaper.shape(text, face, FontWeight::Normal, px, 1000, 1);
        EXPECT_EQ(t->size.height, latin->size.height);
        EXPECT_EQ(t->ascent, latin->ascent);
        for (const QGlyphRun& run : t->lines.at(0).runs)
          for (const QPointF& p : run.positions()) EXPECT_NEAR(p.y(), t->ascent, 0.5);
      }
      // Two lines: the second baseline one Latin line below the first.
      const auto two = shaper.shape("总控\n严重", face, FontWeight::Normal, px, 1000, 0);
      ASSERT_EQ(two->lines.size(), 2u);
      EXPECT_NEAR(two->size.height, 2 * latin->size.height, 1);
      const qreal first = two->lines[0].runs.at(0).positions().at(0).y();
      const qreal second = two->lines[1].runs.at(0).positions().at(0).y();
      EXPECT_NEAR(second - first, two->size.height / 2.0, 0.5);
    }
  }
  // A cut line keeps the same height and baseline.
  const auto whole = shaper.shape("数据", Typeface::Proportional, FontWeight::Normal, 14, 1000, 1);
  const auto cut = shaper.shape("数据源 每 30 秒自动刷新", Typeface::Proportional, FontWeight::Normal, 14, 60, 1);
  ASSERT_TRUE(cut->truncated);
  EXPECT_EQ(cut->size.height, whole->size.height);
  for (const QGlyphRun& run : cut->lines.at(0).runs)
    for (const QPointF& p : run.positions()) EXPECT_NEAR(p.y(), whole->ascent, 0.5);
}

TEST(Text, FacesAndWeights) {
  Shaper shaper;
  auto width = [&](const char* s, Typeface face, FontWeight w) {
    return shaper.shape(s, face, w, 20, 1000, 1)->size.width;
  };
  EXPECT_EQ(width("iiiiiiii", Typeface::Monospace, FontWeight::Normal),
            width("WWWWWWWW", Typeface::Monospace, FontWeight::Normal));
  EXPECT_LT(width("iiiiiiii", Typeface::Proportional, FontWeight::Normal),
            width("WWWWWWWW", Typeface::Proportional, FontWeight::Normal));
  auto mono = shaper.shape("0.00", Typeface::Monospace, FontWeight::Bold, 20, 1000, 1);
  ASSERT_FALSE(mono->lines.at(0).runs.isEmpty());
  EXPECT_EQ(mono->lines[0].runs[0].rawFont().familyName(), "JetBrains Mono");
  EXPECT_EQ(mono->lines[0].runs[0].rawFont().weight(), 700);
}

TEST(Label, BoxTakesTheMinimumWidthAndCarriesStyle) {
  Frame f({300, 100});
  f.ctx.constraints.min.y = 0;
  Label label{.text = "数据源",
              .size = 11,
              .color = {9, 8, 7, 255},
              .alignment = TextAlign::Middle,
              .shaper = &testing::shaper()};
  const Dimensions d = label(f.ctx);
  EXPECT_EQ(d.size.width, 300);
  EXPECT_GT(d.size.height, 0);
  EXPECT_GT(d.baseline, 0);
  EXPECT_LT(d.baseline, d.size.height / 2);
  const auto texts = testing::ofKind(f.ops, OpKind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].op.align, TextAlign::Middle);
  EXPECT_TRUE(testing::drawsInOrder(
      f.ops, {{OpKind::Text, Rect::of(d.size), Color{9, 8, 7, 255}, std::nullopt, "数据源"}}));
}

TEST(Label, SizeInSpFollowsThePixelScale) {
  Frame one({1000, 100}), two({1000, 100}, 2);
  one.ctx.constraints.min = {};
  two.ctx.constraints.min = {};
  Label label{.text = "Korvane · 总控", .size = 13, .shaper = &testing::shaper()};
  const Dimensions a = label(one.ctx), b = label(two.ctx);
  EXPECT_NEAR(b.size.width, 2 * a.size.width, 3);
  EXPECT_NEAR(b.size.height, 2 * a.size.height, 3);
}

// Every label is given its shaper by whoever makes it; there is no shared one to fall back on.
// Debug builds stop at the assertion; other builds draw nothing.
TEST(Label, WithoutAShaperIsAProgrammingError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Frame f({300, 100});
  const Label label{.text = "数据源", .size = 11};
  EXPECT_DEBUG_DEATH(label(f.ctx), "shaper");
#ifdef NDEBUG
  EXPECT_TRUE(testing::ofKind(f.ops, OpKind::Text).empty());
#endif
}

}  // namespace
}  // namespace korvane::gui
