#pragma once
// The toolkit theme: what the toolkit's own widgets read — the text shaper, and the foreground
// colour the list's scrollbar is drawn in. The program keeps the colour in step with its own
// colour scheme.
#include <memory>

#include "gui/text.h"

namespace korvane::gui {

struct Palette {
  Color fg{0, 0, 0, 255};
  friend constexpr bool operator==(const Palette&, const Palette&) = default;
};

struct Theme {
  Palette palette;
  std::shared_ptr<Shaper> shaper = std::make_shared<Shaper>();
};

}  // namespace korvane::gui
