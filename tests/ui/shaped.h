#pragma once
// What shaped text was drawn with, read back from its glyph runs (the text op itself carries no
// face, weight or size).
#include <QString>

#include "gui/text.h"

namespace korvane::ui::testing {

inline bool anyRunIn(const gui::ShapedText& shaped, const QString& family) {
  for (const gui::ShapedLine& line : shaped.lines)
    for (const QGlyphRun& run : line.runs)
      if (run.rawFont().familyName() == family) return true;
  return false;
}

inline int pixelSizeOf(const gui::ShapedText& shaped) {
  return static_cast<int>(shaped.lines.at(0).runs.at(0).rawFont().pixelSize());
}

inline int weightOf(const gui::ShapedText& shaped) {
  return shaped.lines.at(0).runs.at(0).rawFont().weight();
}

}  // namespace korvane::ui::testing
