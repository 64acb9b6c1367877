#pragma once
// Replays an op list onto a QPainter: the window's backing store, or a QImage for tests and
// screenshots. Coordinates in the ops are device pixels; the painter must map one unit to one
// device pixel (for a backing store with a device pixel ratio, scale by its inverse first).
#include <cstdint>

#include "common/color.h"
#include "gui/geometry.h"

class QPainter;

namespace korvane::gui {

class Ops;

// Antialiased. Leaves the painter's state as it found it.
void paint(QPainter& painter, const Ops& ops);

// The whole of a window's frame: `size` device pixels from the painter's origin.
struct Canvas {
  Size size;
  Color clear;  // what lies under the ops: the canvas is cleared to it first
  // Not 0: the target keeps its pixels from one frame to the next, and this names them. Two frames
  // with the same number promise that the target still holds the first one's pixels when the
  // second is painted; a window's backing store takes a new number whenever it is resized, which
  // loses them. Painting anything else on the target between frames breaks the promise.
  std::uint64_t retained = 0;
};

// Paints a whole frame: the canvas cleared, then the ops, as paint() above would. The backdrop
// ops (Layer::Backdrop) are kept as one image once two frames in a row had the same ones, and
// the frames after that copy that image instead of clearing and painting them again: the same
// pixels for a fraction of the cost (at 2x the background and the card surfaces are most of a
// frame). Any change to them, to the canvas or to the clip over them is a new backdrop. On a
// target that keeps its pixels, where the last frame was painted over this same backdrop, the
// kept image is copied only where that frame or this one paints anything else: the rest of the
// target shows the backdrop already. True when the frame's backdrop was copied from the kept one.
bool paint(QPainter& painter, const Ops& ops, const Canvas& canvas);

}  // namespace korvane::gui
