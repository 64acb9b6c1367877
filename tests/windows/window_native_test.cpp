// The dashboard's window as Windows sees it, in a real window of Qt's windows platform: the frame
// styles it keeps, a client area that is the whole window, the answers to WM_NCHITTEST over the
// window bar and the borders, and maximise and restore through the bar's button and through the
// system's commands (what a double click on the caption and Alt+Space send).
//
// Needs a desktop (under wine: an X display); tests/windows/window_wine.sh runs it.
#include <windows.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "gui/decorations.h"
#include "gui/support.h"
#include "gui/window.h"

namespace korvane::gui {
namespace {

// Runs the event loop until `done` holds; false after ten seconds instead of hanging.
template <class Done>
bool pumpUntil(Done done) {
  return korvane::gui::testing::pumpUntil(done, std::chrono::milliseconds(10000));
}

// A window with the program's window bar and nothing else, handling events as the dashboard's
// loop does: the bar's actions are performed, configuration events set its maximised flag.
struct Program {
  Ops ops;
  Shaper shaper;
  Decorations decorations;
  int frames = 0;
  Size lastSize;
  std::vector<bool> configs;
  std::unique_ptr<Window> window;

  Program() {
    window = std::make_unique<Window>(
        WindowOptions{.title = "瞭望舱 · 窗口", .width = 640, .height = 420, .minWidth = 320, .minHeight = 240, .icon = {}},
        [this](Window& w, const WindowEvent& e) {
          if (auto* frame = std::get_if<FrameEvent>(&e)) {
            Context ctx = frameContext(ops, *frame);
            if (const WindowActions actions = decorations.actions(); actions.any()) w.perform(actions);
            ctx.ops->fillRect(Rect::of(frame->size), {30, 30, 30, 255});
            ctx.constraints.min = {0, 0};
            decorations.layout(ctx, {.title = "Korvane · 总控",
                                     .background = {40, 40, 40, 255},
                                     .iconColor = {230, 230, 230, 255},
                                     .titleColor = {230, 230, 230, 255},
                                     .shaper = &shaper});
            w.submit(ops);
            lastSize = frame->size;
            ++frames;
          } else if (auto* config = std::get_if<ConfigEvent>(&e)) {
            configs.push_back(config->maximized);
            decorations.maximized = config->maximized;
          }
        });
  }

  HWND hwnd() { return reinterpret_cast<HWND>(window->qwindow()->winId()); }
  qreal ratio() { return window->qwindow()->devicePixelRatio(); }

  RECT windowRect() {
    RECT r{};
    GetWindowRect(hwnd(), &r);
    return r;
  }
  // The client area on the screen.
  RECT clientRect() {
    RECT r{};
    GetClientRect(hwnd(), &r);
    POINT origin{0, 0};
    ClientToScreen(hwnd(), &origin);
    OffsetRect(&r, origin.x, origin.y);
    return r;
  }
  // A point given in dp from the window's top left corner (negative: from the right or bottom
  // edge), on the screen in device pixels.
  POINT screenPoint(double x, double y) {
    const RECT r = clientRect();
    const auto px = [&](double v) { return static_cast<LONG>(v * ratio()); };
    return {x >= 0 ? r.left + px(x) : r.right + px(x), y >= 0 ? r.top + px(y) : r.bottom + px(y)};
  }
  LRESULT hitTest(POINT at) {
    return SendMessageW(hwnd(), WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
  }
  // A click as Windows delivers it on a caption button: non-client messages with the hit code.
  void clickCaptionButton(POINT at) {
    const WPARAM hit = static_cast<WPARAM>(hitTest(at));
    const LPARAM where = MAKELPARAM(at.x, at.y);
    SendMessageW(hwnd(), WM_NCMOUSEMOVE, hit, where);
    SendMessageW(hwnd(), WM_NCLBUTTONDOWN, hit, where);
    SendMessageW(hwnd(), WM_NCLBUTTONUP, hit, where);
  }
  bool shown() {
    return pumpUntil([&] { return frames > 0 && window->qwindow()->isExposed(); });
  }
  // The next frame drawn after now, so the bar's areas are those of the current size.
  bool nextFrame() {
    const int before = frames;
    window->invalidate();
    return pumpUntil([&] { return frames > before; });
  }
};

RECT workArea(HWND hwnd) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcWork;
}

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(NativeWindow, KeepsTheFrameStylesAndAllOfItIsClientArea) {
  Program p;
  ASSERT_TRUE(p.shown());
  const LONG_PTR style = GetWindowLongPtrW(p.hwnd(), GWL_STYLE);
  for (const auto& [bit, name] : {std::pair{LONG_PTR{WS_THICKFRAME}, "WS_THICKFRAME"},
                                  std::pair{LONG_PTR{WS_CAPTION}, "WS_CAPTION"},
                                  std::pair{LONG_PTR{WS_SYSMENU}, "WS_SYSMENU"},
                                  std::pair{LONG_PTR{WS_MINIMIZEBOX}, "WS_MINIMIZEBOX"},
                                  std::pair{LONG_PTR{WS_MAXIMIZEBOX}, "WS_MAXIMIZEBOX"}})
    EXPECT_EQ(style & bit, bit) << name;
  // The window's rectangle is its client area, of the size asked for, and Qt sees no frame.
  EXPECT_TRUE(sameRect(p.windowRect(), p.clientRect()));
  const RECT client = p.clientRect();
  EXPECT_EQ(client.right - client.left, static_cast<LONG>(640 * p.ratio()));
  EXPECT_EQ(client.bottom - client.top, static_cast<LONG>(420 * p.ratio()));
  EXPECT_EQ(p.window->qwindow()->frameGeometry(), p.window->qwindow()->geometry());
  EXPECT_EQ(p.lastSize, (Size{static_cast<int>(640 * p.ratio()), static_cast<int>(420 * p.ratio())}));
}

TEST(NativeWindow, NamesTheBarsPartsAndTheBordersToTheSystem) {
  Program p;
  ASSERT_TRUE(p.shown());
  ASSERT_TRUE(p.nextFrame());
  struct Case {
    const char* name;
    double x, y;  // dp from the top left corner; negative from the right or bottom edge
    LRESULT want;
  };
  const Case cases[] = {
      {"title area", 200, 16, HTCAPTION},
      {"empty bar before the buttons", -140, 16, HTCAPTION},
      {"minimise", -115, 16, HTMINBUTTON},
      {"maximise", -69, 16, HTMAXBUTTON},
      {"close", -23, 16, HTCLOSE},
      {"content", 200, 200, HTCLIENT},
      {"left border", 1, 200, HTLEFT},
      {"right border", -2, 200, HTRIGHT},
      {"top border over the title", 200, 1, HTTOP},
      {"bottom border", 200, -2, HTBOTTOM},
      {"top left corner", 1, 1, HTTOPLEFT},
      {"bottom right corner", -2, -2, HTBOTTOMRIGHT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(p.hitTest(p.screenPoint(c.x, c.y)), c.want);
  }
  const RECT client = p.clientRect();
  EXPECT_EQ(p.hitTest({client.left - 5, client.top + 50}), HTNOWHERE);
}

TEST(NativeWindow, MaximisesToTheWorkAreaAndRestoresThroughTheBar) {
  Program p;
  ASSERT_TRUE(p.shown());
  ASSERT_TRUE(p.nextFrame());
  const RECT normal = p.windowRect();

  p.clickCaptionButton(p.screenPoint(-69, 16));
  ASSERT_TRUE(pumpUntil([&] { return !p.configs.empty() && p.configs.back(); }));
  EXPECT_TRUE(IsZoomed(p.hwnd()));
  EXPECT_TRUE(p.window->maximized());
  EXPECT_TRUE(sameRect(p.clientRect(), workArea(p.hwnd())));
  ASSERT_TRUE(p.nextFrame());
  // Maximised, the restore button is where the maximise button was, and it restores.
  EXPECT_EQ(p.hitTest(p.screenPoint(-69, 16)), HTMAXBUTTON);
  p.clickCaptionButton(p.screenPoint(-69, 16));
  ASSERT_TRUE(pumpUntil([&] { return !p.configs.back(); }));
  EXPECT_FALSE(IsZoomed(p.hwnd()));
  EXPECT_FALSE(p.window->maximized());
  ASSERT_TRUE(pumpUntil([&] { return sameRect(p.windowRect(), normal); }))
      << "restored to " << p.windowRect().right - p.windowRect().left << "x"
      << p.windowRect().bottom - p.windowRect().top;
}

TEST(NativeWindow, MaximisesAndRestoresOnTheSystemsCommands) {
  // What the system menu and Win+Up / Win+Down ask for, and a double click on the caption, which
  // the window leaves to the system's own handling (DefWindowProc).
  Program p;
  ASSERT_TRUE(p.shown());
  ASSERT_TRUE(p.nextFrame());
  const RECT normal = p.windowRect();
  auto doubleClickCaption = [&] {
    const POINT at = p.screenPoint(200, 16);
    const WPARAM hit = static_cast<WPARAM>(p.hitTest(at));
    ASSERT_EQ(hit, static_cast<WPARAM>(HTCAPTION));
    SendMessageW(p.hwnd(), WM_NCLBUTTONDBLCLK, hit, MAKELPARAM(at.x, at.y));
  };
  struct Step {
    const char* name;
    std::function<void()> act;
    bool maximized;
  };
  const Step steps[] = {
      {"SC_MAXIMIZE", [&] { SendMessageW(p.hwnd(), WM_SYSCOMMAND, SC_MAXIMIZE, 0); }, true},
      {"SC_RESTORE", [&] { SendMessageW(p.hwnd(), WM_SYSCOMMAND, SC_RESTORE, 0); }, false},
      {"caption double click maximises", doubleClickCaption, true},
      {"caption double click restores", doubleClickCaption, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::size_t before = p.configs.size();
    step.act();
    ASSERT_TRUE(pumpUntil([&] { return p.configs.size() > before && p.configs.back() == step.maximized; }));
    if (step.maximized) {
      EXPECT_TRUE(sameRect(p.clientRect(), workArea(p.hwnd())));
    } else {
      ASSERT_TRUE(pumpUntil([&] { return sameRect(p.windowRect(), normal); }));
    }
    ASSERT_TRUE(p.nextFrame());
  }
  SendMessageW(p.hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(pumpUntil([&] { return IsIconic(p.hwnd()) != 0; }));
}

}  // namespace
}  // namespace korvane::gui

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  const int failed = RUN_ALL_TESTS();
  // Under wine a crash can end with status 0: the script checks for this line as well.
  if (failed == 0) std::printf("korvane-window-native-tests: all passed\n");
  return failed;
}
