#pragma once
// The toolkit theme: the four palette colours the toolkit's own widgets read (the list's
// scrollbar, for one), the text shaper and the default text size. The program keeps the palette
// in step with its own colour scheme.
#include <memory>

#include "gui/text.h"

namespace korvane::gui {

struct Palette {
  Color bg{255, 255, 255, 255};
  Color fg{0, 0, 0, 255};
  Color contrastBg{63, 81, 181, 255};
  Color contrastFg{255, 255, 255, 255};
  friend constexpr bool operator==(const Palette&, const Palette&) = default;
};

struct Theme {
  Palette palette;
  std::shared_ptr<Shaper> shaper = std::make_shared<Shaper>();
  Sp textSize = 16;
  Typeface face = Typeface::Proportional;
};

}  // namespace korvane::gui
