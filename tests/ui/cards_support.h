#pragma once
// What the card tests share: hand-made ops documents, a list item's constraints, and the texts and
// fills of an op list in paint order with their absolute rectangles.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui_fixture.h"

namespace korvane::testing {

using gui::Context;
using gui::Dimensions;
using gui::OpKind;
using gui::Rect;

// A side with an engine and nothing wrong: no alert of its own.
inline api::OpsSide healthySide(std::string host = "node-a") {
  api::OpsSide side;
  side.Host = std::move(host);
  side.Engine = api::Engine{};
  return side;
}

inline api::OpsDoc opsDoc(std::optional<api::OpsSide> local, std::optional<api::OpsSide> peer) {
  api::OpsData data;
  data.Local = std::move(local);
  data.Peer = std::move(peer);
  return std::make_shared<const api::OpsData>(std::move(data));
}

inline Snap snapOf(api::OpsDoc ops, std::string opsErr = {}) {
  Snap snap;
  snap.ops = std::move(ops);
  snap.opsErr = std::move(opsErr);
  return snap;
}

// The constraints a list item gets: a fixed width and any height.
inline gui::Constraints itemConstraints(int width) {
  return {{width, 0}, {width, gui::Constraints::infinity}};
}

struct DrawnText {
  std::string text;
  Rect rect;  // absolute
  Color color;
  gui::TextAlign align;
};

// Texts as painted: recordings where they are added, offsets folded in.
inline std::vector<DrawnText> drawnTexts(const gui::Ops& ops) {
  std::vector<DrawnText> out;
  for (const gui::testing::Resolved& r : gui::testing::ofKind(ops, OpKind::Text))
    out.push_back({ops.textAt(r.op.index).text, r.rect, r.op.color, r.op.align});
  return out;
}

inline std::vector<std::string> textsOf(const gui::Ops& ops) {
  std::vector<std::string> out;
  for (const DrawnText& t : drawnTexts(ops)) out.push_back(t.text);
  return out;
}

// The first painted text equal to `text`; fails the test when there is none.
inline DrawnText textNamed(const gui::Ops& ops, std::string_view text) {
  for (const DrawnText& t : drawnTexts(ops))
    if (t.text == text) return t;
  ADD_FAILURE() << "no text \"" << text << "\" in the op list:\n" << gui::describe(ops);
  return {};
}

// Every text in the raw op list, recordings included whether or not they were ever added: what
// was laid out, as opposed to what is shown.
inline std::vector<std::string> laidOutTexts(const gui::Ops& ops) {
  std::vector<std::string> out;
  for (const gui::Op& op : ops.ops())
    if (op.kind == OpKind::Text) out.push_back(ops.textAt(op.index).text);
  return out;
}

}  // namespace korvane::testing
