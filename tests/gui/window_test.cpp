/*
 * Drives a real Window through Qt's event loop and checks what its handler is told about drawing,
 * wake-ups, clicks, maximising, dragging and closing. Each test builds a Program, whose handler
 * turns events into counters and records, then pumps the loop until one of those changes. Tests
 * wait for a first frame before sending anything, because the hit areas for the mouse exist only
 * once a frame has been submitted. Mouse events go straight to the QWindow, while the clicks they
 * cause are counted in a following frame.
 */
#include <gtest/gtest.h>

#include <thread>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QWindow>

#include "gui/window.h"
#include "support.h"

namespace korvane::gui {
namespace {

// Runs the event loop until `done` holds; false after five seconds instead of hanging.
template <class Done>
bool pumpUntil(Done done) {
  return korvane::gui::testing::pumpUntil(done, std::chrono::milliseconds(5000));
}

// A program in miniature: its handler is the body of the event loop.
struct Program {
  // Reused by every frame; the handler fills it through the frame's context and then submits it.
  Ops ops;
  Clickable button;
  Clickable moveArea;
  int frames = 0;
  int wakes = 0;
  int clicks = 0;
  bool closeInNextFrame = false;
  Size lastSize;
  // One entry per ConfigEvent, oldest first, so back() is the latest maximised state.
  std::vector<bool> configs;
  std::optional<DestroyEvent> destroyed;
  // Declared last so that it is destroyed first: the handler writes to the fields above and they
  // must outlive the window. It also captures `this`, so a Program must stay where it was built.
  std::unique_ptr<Window> window;

  Program() {
    window = std::make_unique<Window>(
        WindowOptions{.title = "瞭望舱 · 测试", .width = 300, .height = 200, .minWidth = 100, .minHeight = 80, .icon = {}},
        [this](Window& w, const WindowEvent& e) {
          if (auto* frame = std::get_if<FrameEvent>(&e)) {
            ++frames;
            lastSize = frame->size;
            Context ctx = frameContext(ops, *frame);
            // Asked once per frame, so `clicks` rises by at most one in each, and before layout,
            // so it reports input aimed at the previous frame's button.
            if (button.clicked()) ++clicks;
            // The handler carries on drawing and submits after this, so a close in the middle of a
            // frame has to leave submit() usable.
            if (closeInNextFrame) w.perform({.close = true});  // as the window bar's close does
            ctx.ops->fillRect(Rect::of(frame->size), {30, 30, 30, 255});
            // In device pixels the button covers x 50 to 90 and y 50 to 70. The offset must be
            // popped before the move area is added, or that area would shift by 50 too and miss
            // the drag test's grip at (20, 160).
            auto at = ctx.ops->pushOffset({50, 50});
            button.layout(ctx, Spacer{.width = 40, .height = 20});
            at.pop();
            ctx.ops->hitArea(Rect{{0, 150}, {100, 170}}, &moveArea, HitKind::WindowMove);
            w.submit(ops);
          } else if (auto* config = std::get_if<ConfigEvent>(&e)) {
            configs.push_back(config->maximized);
          } else if (auto* destroy = std::get_if<DestroyEvent>(&e)) {
            destroyed = *destroy;
          } else if (std::holds_alternative<WakeEvent>(e)) {
            ++wakes;
          }
        });
  }

  // `global` stands in for where the pointer is on the screen; by default, under `at`.
  void mouse(QEvent::Type type, QPointF at, std::optional<QPointF> global = std::nullopt) {
    // Qt's convention: a move names no button as its cause but lists the left one as held, while a
    // release names the left button and lists none as held.
    QMouseEvent event(type, at, global.value_or(window->qwindow()->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so a test can check the window's position on the next
    // line.
    QCoreApplication::sendEvent(window->qwindow(), &event);
  }
};

TEST(Window, DrawsAFirstFrameAtItsSizeInDevicePixels) {
  Program p;
  ASSERT_TRUE(pumpUntil([&] { return p.frames > 0; }));
  const qreal ratio = p.window->qwindow()->devicePixelRatio();
  // Options are in logical pixels and frames in device pixels: at a ratio of 1.5, 300 × 200
  // becomes 450 × 300. The minimum size below stays logical.
  EXPECT_EQ(p.lastSize, (Size{static_cast<int>(300 * ratio), static_cast<int>(200 * ratio)}));
  EXPECT_TRUE(p.window->qwindow()->flags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(p.window->qwindow()->title(), QString("瞭望舱 · 测试"));
  EXPECT_EQ(p.window->qwindow()->minimumSize(), QSize(100, 80));
}

TEST(Window, InvalidateFromAnotherThreadBringsAFrame) {
  Program p;
  ASSERT_TRUE(pumpUntil([&] { return p.frames > 0; }));
  const int before = p.frames;
  // The thread holds only the invalidator, not the window. A hundred requests may be merged, so
  // the test asks for at least one new frame and not for a hundred.
  std::thread worker([invalidate = p.window->invalidator()] {
    for (int i = 0; i < 100; ++i) invalidate();
  });
  worker.join();
  EXPECT_TRUE(pumpUntil([&] { return p.frames > before; }));
}

// A hidden or minimised window draws nothing, yet each redraw request still reaches the program
// (it watches the state for news even then), and requests keep getting through.
TEST(Window, EveryRedrawRequestWakesTheProgramEvenWhenNothingIsDrawn) {
  Program p;
  ASSERT_TRUE(pumpUntil([&] { return p.frames > 0; }));
  p.window->qwindow()->hide();
  ASSERT_TRUE(pumpUntil([&] { return !p.window->qwindow()->isExposed(); }));
  // Read only after the window is no longer exposed, so a last frame drawn while hiding cannot
  // spoil the equality below.
  const int frames = p.frames;
  // One round is not enough: a "request pending" mark that only drawing clears would let the first
  // through and swallow the second.
  for (int round = 1; round <= 3; ++round) {
    const int wakes = p.wakes;
    std::thread([invalidate = p.window->invalidator()] { invalidate(); }).join();
    EXPECT_TRUE(pumpUntil([&] { return p.wakes > wakes; })) << "round " << round;
  }
  EXPECT_EQ(p.frames, frames);
  // Shown again, the next request draws.
  p.window->qwindow()->show();
  p.window->invalidate();
  EXPECT_TRUE(pumpUntil([&] { return p.frames > frames; }));
}

TEST(Window, ClickReachesTheClickableDrawnInTheLastFrame) {
  Program p;
  ASSERT_TRUE(pumpUntil([&] { return p.frames > 0; }));
  const qreal ratio = p.window->qwindow()->devicePixelRatio();
  // Mouse positions are logical, so the device point (60, 55) is divided by the ratio; at 2 it
  // becomes (30, 27.5).
  const QPointF inside(60 / ratio, 55 / ratio);
  p.mouse(QEvent::MouseButtonPress, inside);
  p.mouse(QEvent::MouseButtonRelease, inside);
  EXPECT_TRUE(pumpUntil([&] { return p.clicks == 1; })) << "input brings a frame that sees the click";
  p.mouse(QEvent::MouseButtonPress, QPointF(10, 120));
  p.mouse(QEvent::MouseButtonRelease, QPointF(10, 120));
  // Clicks are counted only inside a frame, so the check has to wait for another one; made at
  // once, it would pass even if the press had hit the button.
  const int frames = p.frames;
  ASSERT_TRUE(pumpUntil([&] { return p.frames > frames; }));
  EXPECT_EQ(p.clicks, 1);
}

TEST(Window, MaximiseRestoreAndCloseBecomeEvents) {
  Program p;
  ASSERT_TRUE(pumpUntil([&] { return p.frames > 0; }));
  p.window->perform({.maximize = true});
  ASSERT_TRUE(pumpUntil([&] { return !p.configs.empty(); }));
  EXPECT_TRUE(p.configs.back());
  EXPECT_TRUE(p.window->maximized());
  p.window->perform({.restore = true});
  // The first wait ended with at least one entry, so a second is needed before back() can speak
  // for the restore.
  ASSERT_TRUE(pumpUntil([&] { return p.configs.size() >= 2; }));
  EXPECT_FALSE(p.configs.back());

  // Taken while the window still exists, because it is called after the reset below.
  auto late = p.window->invalidator();
  p.window->perform({.close = true});
  ASSERT_TRUE(pumpUntil([&] { return p.destroyed.has_value(); }));
  EXPECT_FALSE(p.destroyed->error.has_value());
  p.window.reset();
  late();  // a background thread's request after the window is gone does nothing
}

TEST(Window, DraggingAMoveAreaMovesTheWindowByHandWhereThereIsNoSystemMove) {
  Program p;
  ASSERT_TRUE(pumpUntil([&] { return p.frames > 0; }));
  const qreal ratio = p.window->qwindow()->devicePixelRatio();
  const QPointF grip(20 / ratio, 160 / ratio);
  const QPoint start = p.window->qwindow()->position();
  // Fixed before the drag starts. mapToGlobal follows the window, so working it out again after a
  // move would count the distance twice.
  const QPointF pressedAt = p.window->qwindow()->mapToGlobal(grip);
  p.mouse(QEvent::MouseButtonPress, grip, pressedAt);
  p.mouse(QEvent::MouseMove, grip, pressedAt + QPointF(2, 1));  // under the threshold: no move
  EXPECT_EQ(p.window->qwindow()->position(), start);
  // The offset is measured from the press, not from the previous move: the window must end at
  // exactly (40, 25) from its start, with the ignored (2, 1) neither lost nor added.
  p.mouse(QEvent::MouseMove, grip, pressedAt + QPointF(40, 25));
  p.mouse(QEvent::MouseButtonRelease, grip, pressedAt + QPointF(40, 25));
  EXPECT_EQ(p.window->qwindow()->position(), start + QPoint(40, 25));
  QCoreApplication::processEvents();
  EXPECT_FALSE(p.moveArea.clicked()) << "a drag is not a click";
}

// At namespace scope because Qt takes the message handler as a plain function pointer, so the
// lambda cannot capture anything.
std::vector<std::string> qtWarnings;

TEST(Window, CloseRequestedDuringAFrameEndsCleanly) {
  qtWarnings.clear();
  // Installed before the Program is built, so warnings from creating the window count as well.
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg) qtWarnings.push_back(message.toStdString());
      });
  Program p;
  ASSERT_TRUE(pumpUntil([&] { return p.frames > 0; }));
  p.closeInNextFrame = true;
  p.window->invalidate();
  ASSERT_TRUE(pumpUntil([&] { return p.destroyed.has_value(); }));
  EXPECT_FALSE(p.destroyed->error.has_value());
  const int frames = p.frames;
  p.window->invalidate();  // nothing is drawn once the window is gone
  // There is no event to wait for here, so one pass over the queue gives an unwanted frame its
  // chance to appear.
  QCoreApplication::processEvents();
  EXPECT_EQ(p.frames, frames);
  qInstallMessageHandler(previous);
  // E.g. drawing into a window whose platform window is already gone.
  EXPECT_TRUE(qtWarnings.empty()) << qtWarnings.front();
}

}  // namespace
}  // namespace korvane::gui
