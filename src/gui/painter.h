#pragma once
// Replays an op list onto a QPainter: the window's backing store, or a QImage for tests and
// screenshots. Coordinates in the ops are device pixels; the painter must map one unit to one
// device pixel (for a backing store with a device pixel ratio, scale by its inverse first).
class QPainter;

namespace korvane::gui {

class Ops;

// Antialiased. Leaves the painter's state as it found it.
void paint(QPainter& painter, const Ops& ops);

}  // namespace korvane::gui
