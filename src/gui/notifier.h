#pragma once
// Reaching the operator when the window is out of sight: the window system's attention request
// and a system notification (on Windows with the system alert sound).
//
// Linux: the notification goes to org.freedesktop.Notifications on the session bus, with
// critical urgency and the window's icon; its default action raises the window. Windows: a
// balloon from a notification-area icon (shown as a toast by Windows 10 and 11) whose click
// raises the window; the icon is there only while the balloon is.
//
// Best effort and silent: with no session bus, no notification service, or a refusal, the
// attention request still happens and nothing is printed. Lives on the window's thread.
#include <functional>
#include <memory>
#include <string_view>

class QWindow;

namespace korvane::gui {

class Notifier {
 public:
  // `window` must outlive the notifier.
  explicit Notifier(QWindow* window);
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // Asks for attention (until the window is activated) and shows one notification. The body's
  // lines are separated by '\n'. A click on the notification raises the window and then calls
  // `clicked`, when given, on the window's thread.
  void notify(std::string_view summary, std::string_view body, std::function<void()> clicked = {});

 private:
  class Native;
  std::unique_ptr<Native> native_;
};

}  // namespace korvane::gui
