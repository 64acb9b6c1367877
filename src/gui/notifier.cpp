#include "gui/notifier.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QIcon>
#include <QImage>
#include <QString>
#include <QWindow>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#else
#include <deque>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "gui/notification_actions.h"
#endif

namespace korvane::gui {

namespace {

QString qtext(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Shows the window in front and gives it the focus, from wherever it is (minimised included).
void raiseWindow(QWindow* window) {
  window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->requestActivate();
}

}  // namespace

#ifdef _WIN32

namespace {

// The notification-area icon's callback message and id; the icon belongs to the window.
constexpr UINT trayMessage = WM_APP + 75;
constexpr UINT trayId = 1;

template <std::size_t N>
void copyText(wchar_t (&to)[N], std::string_view text) {
  const QString s = qtext(text);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(s.size()), N - 1);
  std::copy_n(reinterpret_cast<const wchar_t*>(s.utf16()), n, to);
  to[n] = L'\0';
}

}  // namespace

// The balloon of a notification-area icon; Windows 10 and 11 show it as a toast. The icon is
// added with the first balloon and stays (so a toast kept in the action centre still reaches
// the window) until a balloon is clicked or the notifier goes.
class Notifier::Native final : public QAbstractNativeEventFilter {
 public:
  explicit Native(QWindow* window) : window_(window) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }

  ~Native() override {
    QCoreApplication::instance()->removeNativeEventFilter(this);
    removeIcon();
    if (icon_ != nullptr) DestroyIcon(icon_);
  }

  void notify(std::string_view summary, std::string_view body, std::function<void()> clicked) {
    window_->alert(0);  // flashes the taskbar button until the window is activated
    // One balloon shows at a time: a click belongs to the latest.
    clicked_ = std::move(clicked);
    MessageBeep(MB_ICONERROR);
    if (icon_ == nullptr) {
      const QSize size(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
      icon_ = window_->icon().pixmap(size, 1.0).toImage().toHICON();
    }
    NOTIFYICONDATAW data = identity();
    if (!added_) {
      data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
      data.uCallbackMessage = trayMessage;
      data.hIcon = icon_;
      copyText(data.szTip, "瞭望舱");
      if (!Shell_NotifyIconW(NIM_ADD, &data)) return;
      added_ = true;
      data.uVersion = NOTIFYICON_VERSION_4;
      Shell_NotifyIconW(NIM_SETVERSION, &data);
      data = identity();
    }
    data.uFlags = NIF_INFO;
    copyText(data.szInfoTitle, summary);
    copyText(data.szInfo, body);
    // Our own sound was just played; the balloon's would be a second one.
    data.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON | NIIF_NOSOUND;
    data.hBalloonIcon = icon_;
    Shell_NotifyIconW(NIM_MODIFY, &data);
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "windows_generic_MSG") return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message != trayMessage || msg->hwnd != hwnd()) return false;
    // With NOTIFYICON_VERSION_4 the event is the low word of lParam.
    switch (LOWORD(msg->lParam)) {
      case NIN_BALLOONUSERCLICK:
        raiseWindow(window_);
        removeIcon();
        if (clicked_) clicked_();
        break;
      case NIN_SELECT:
      case NIN_KEYSELECT:
        raiseWindow(window_);
        break;
      default:
        break;
    }
    return true;
  }

 private:
  HWND hwnd() const { return reinterpret_cast<HWND>(window_->winId()); }

  NOTIFYICONDATAW identity() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = hwnd();
    data.uID = trayId;
    return data;
  }

  void removeIcon() {
    if (!added_) return;
    NOTIFYICONDATAW data = identity();
    Shell_NotifyIconW(NIM_DELETE, &data);
    added_ = false;
  }

  QWindow* window_;
  HICON icon_ = nullptr;
  bool added_ = false;
  std::function<void()> clicked_;
};

#else

namespace notification {

// The protocol's raw image hint, (iiibiiay): the program's icon, so the notification shows it
// without a file or an installed icon theme.
struct Image {
  int width = 0;
  int height = 0;
  int rowStride = 0;
  bool hasAlpha = true;
  int bitsPerSample = 8;
  int channels = 4;
  QByteArray data;
};

QDBusArgument& operator<<(QDBusArgument& arg, const Image& image) {
  arg.beginStructure();
  arg << image.width << image.height << image.rowStride << image.hasAlpha << image.bitsPerSample
      << image.channels << image.data;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, Image& image) {
  arg.beginStructure();
  arg >> image.width >> image.height >> image.rowStride >> image.hasAlpha >> image.bitsPerSample >>
      image.channels >> image.data;
  arg.endStructure();
  return arg;
}

}  // namespace notification

}  // namespace korvane::gui

Q_DECLARE_METATYPE(korvane::gui::notification::Image)

namespace korvane::gui {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

class Notifier::Native {
 public:
  explicit Native(QWindow* window)
      : window_(window), actions_([this](uint id, const QString& action) { invoked(id, action); }) {}

  void notify(std::string_view summary, std::string_view body, std::function<void()> clicked) {
    window_->alert(0);  // on X11: demands attention until the window is activated
    // The bus is first touched here, so a program that never notifies never connects.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    if (!listening_) {
      qDBusRegisterMetaType<notification::Image>();
      listening_ = bus.connect(service, path, interfaceName, QStringLiteral("ActionInvoked"), &actions_,
                               SLOT(actionInvoked(uint, QString)));
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar{2}));  // critical
    if (const QImage icon = window_->icon()
                                .pixmap(QSize(64, 64), 1.0)
                                .toImage()
                                .convertToFormat(QImage::Format_RGBA8888);
        !icon.isNull()) {
      notification::Image image;
      image.width = icon.width();
      image.height = icon.height();
      image.rowStride = static_cast<int>(icon.bytesPerLine());
      image.data = QByteArray(reinterpret_cast<const char*>(icon.constBits()),
                              static_cast<qsizetype>(icon.sizeInBytes()));
      hints.insert(QStringLiteral("image-data"), QVariant::fromValue(image));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interfaceName, QStringLiteral("Notify"));
    call << QStringLiteral("瞭望舱") << uint{0} << QString() << qtext(summary) << qtext(body)
         << QStringList{QStringLiteral("default"), QStringLiteral("打开瞭望舱")} << hints
         << int{-1};
    // Not waited for: a slow or absent service must not hold up the window. The reply's id
    // tells our notifications' actions from other programs'.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &actions_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &actions_,
                     [this, clicked = std::move(clicked)](QDBusPendingCallWatcher* finished) {
                       const QDBusPendingReply<uint> reply = *finished;
                       if (!reply.isError()) remember(reply.value(), clicked);
                       finished->deleteLater();
                     });
  }

 private:
  void remember(uint id, std::function<void()> clicked) {
    ids_.emplace_back(id, std::move(clicked));
    if (ids_.size() > 16) ids_.pop_front();
  }

  void invoked(uint id, const QString& action) {
    if (action != QStringLiteral("default")) return;
    const auto found = std::find_if(ids_.begin(), ids_.end(), [id](const auto& n) { return n.first == id; });
    if (found == ids_.end()) return;
    raiseWindow(window_);
    // Copied: the call may notify again, which changes the list.
    if (const std::function<void()> clicked = found->second) clicked();
  }

  QWindow* window_;
  NotificationActions actions_;
  // The latest notifications' ids, each with what its click does.
  std::deque<std::pair<uint, std::function<void()>>> ids_;
  bool listening_ = false;
};

#endif

Notifier::Notifier(QWindow* window) : native_(std::make_unique<Native>(window)) {}

Notifier::~Notifier() = default;

void Notifier::notify(std::string_view summary, std::string_view body,
                      std::function<void()> clicked) {
  native_->notify(summary, body, std::move(clicked));
}

}  // namespace korvane::gui
