#include "gui/window.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>

#include <QBackingStore>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>

#include "gui/list.h"
#include "gui/nonclient.h"
#include "gui/painter.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <windowsx.h>
#endif

namespace korvane::gui {

Context frameContext(Ops& ops, const FrameEvent& event) {
  ops.reset();
  Context ctx;
  ctx.constraints = Constraints::exact(event.size);
  ctx.pxPerDp = event.pxPerDp;
  ctx.pxPerSp = event.pxPerDp;
  ctx.ops = &ops;
  ctx.keys = event.keys;
  return ctx;
}

namespace {

// A number no other backing store's pixels had in this process (gui::Canvas::retained).
std::uint64_t nextRetained() {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}

// What invalidate() posts to the window's thread.
const QEvent::Type wakeType = static_cast<QEvent::Type>(QEvent::registerEventType());

// Shared between the window and the callables handed to other threads, so a late invalidate()
// finds the window gone instead of touching freed memory.
struct Poster {
  std::mutex mutex;
  QWindow* window = nullptr;  // guarded by mutex
  std::atomic<bool> pending{false};

  void post() {
    // One queued request at a time: the first caller posts, the rest ride along until the
    // window's thread takes it and clears the flag. Cleared there rather than when a frame is
    // drawn, since a window that is not exposed draws none.
    if (pending.exchange(true)) return;
    std::lock_guard lock(mutex);
    if (window == nullptr) return;
    QCoreApplication::postEvent(window, new QEvent(wakeType));
  }
};

// Within this many logical pixels of an edge a press resizes the window.
constexpr qreal resizeMargin = 6;
// A press on the title area becomes a window move once the pointer has travelled this far, so
// that clicks and double clicks on the title still arrive as clicks.
constexpr qreal moveThreshold = 4;

#ifdef Q_OS_WIN
// What Windows is told a point is on (WM_NCHITTEST).
LRESULT hitCode(WindowPart part) {
  switch (part) {
    case WindowPart::Nowhere: return HTNOWHERE;
    case WindowPart::Client: return HTCLIENT;
    case WindowPart::Caption: return HTCAPTION;
    case WindowPart::MinimizeButton: return HTMINBUTTON;
    case WindowPart::MaximizeButton: return HTMAXBUTTON;
    case WindowPart::CloseButton: return HTCLOSE;
    case WindowPart::Left: return HTLEFT;
    case WindowPart::Right: return HTRIGHT;
    case WindowPart::Top: return HTTOP;
    case WindowPart::Bottom: return HTBOTTOM;
    case WindowPart::TopLeft: return HTTOPLEFT;
    case WindowPart::TopRight: return HTTOPRIGHT;
    case WindowPart::BottomLeft: return HTBOTTOMLEFT;
    case WindowPart::BottomRight: return HTBOTTOMRIGHT;
  }
  return HTCLIENT;
}

bool isCaptionButton(WPARAM hit) { return hit == HTMINBUTTON || hit == HTMAXBUTTON || hit == HTCLOSE; }
#endif

}  // namespace

class Window::Native final : public QWindow {
 public:
  Native(gui::Window& owner, const WindowOptions& options, Handler handler)
      : owner_(owner), handler_(std::move(handler)), poster_(std::make_shared<Poster>()),
        store_(this) {
#ifdef Q_OS_WIN
    // The hints give the system menu (Alt+Space) its minimise, maximise and close entries.
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
             Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
#else
    setFlags(Qt::Window | Qt::FramelessWindowHint);
#endif
    setTitle(QString::fromStdString(options.title));
    if (!options.icon.isNull()) setIcon(options.icon);
    // Logical pixels are dp: the device pixel ratio is the pixels-per-dp.
    resize(static_cast<int>(std::lround(options.width)), static_cast<int>(std::lround(options.height)));
    setMinimumSize(QSize(static_cast<int>(std::lround(options.minWidth)),
                         static_cast<int>(std::lround(options.minHeight))));
    poster_->window = this;
    // Read from the window's states, not from the one state the signal carries: a maximised
    // window that covers its whole screen (no task bar, or one that hides itself) is reported
    // by Qt's Windows platform as maximised and full screen, and the signal then says only
    // "full screen".
    QObject::connect(this, &QWindow::windowStateChanged, this, [this](Qt::WindowState) {
      if (!destroyed_) deliver(ConfigEvent{isMaximized()});
      requestUpdate();
    });
    create();
    if (handle() == nullptr) {
      // Reported from the event loop, so the handler sees it like any other event.
      QMetaObject::invokeMethod(
          this, [this] { finish(std::string("the window system refused to create the window")); },
          Qt::QueuedConnection);
      return;
    }
#ifdef Q_OS_WIN
    keepNativeFrame();
#endif
    // Shown from the event loop: the first events then reach a fully built Window.
    QMetaObject::invokeMethod(this, [this] { show(); }, Qt::QueuedConnection);
  }

  ~Native() override {
    std::lock_guard lock(poster_->mutex);
    poster_->window = nullptr;
  }

  std::shared_ptr<Poster> poster() const { return poster_; }

  void submit(const Ops& ops) {
    // A frame may have closed the window (the window bar's close) before submitting.
    if (!inFrame_ || destroyed_ || handle() == nullptr) return;
    const QRect area(QPoint(), size());
    store_.beginPaint(area);
    QPaintDevice* device = store_.paintDevice();
    {
      QPainter painter(device);
      // The ops are in device pixels; the backing store paints in logical ones.
      const qreal ratio = devicePixelRatio();
      painter.scale(1 / ratio, 1 / ratio);
      // Every device pixel of the window, also the last one of a fractional ratio.
      const Size pixels{static_cast<int>(std::ceil(width() * ratio)),
                        static_cast<int>(std::ceil(height() * ratio))};
      // The backing store keeps its pixels between frames, until it is resized.
      paint(painter, ops, Canvas{pixels, Color{0, 0, 0, 255}, retained_});
    }
    store_.endPaint();
    store_.flush(area);
    router_.frame(ops);
#ifdef Q_OS_WIN
    bar_ = {router_.area(HitKind::WindowMove), router_.area(HitKind::WindowMinimize),
            router_.area(HitKind::WindowMaximize), router_.area(HitKind::WindowClose)};
#endif
    updateCursor(lastLocal_);
  }

  bool isMaximized() const { return windowStates().testFlag(Qt::WindowMaximized); }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == wakeType) {
      poster_->pending = false;
      if (!destroyed_) deliver(WakeEvent{});
      requestUpdate();
      return true;
    }
    switch (e->type()) {
      case QEvent::UpdateRequest:
        render();
        return true;
      case QEvent::Close:
        // The window is going away; tell the program once, then let Qt close it.
        finish(std::nullopt);
        break;
      case QEvent::Leave:
        if (!moving_) queue({PointerKind::Leave, {}, {}, std::chrono::steady_clock::now()});
        break;
      default:
        break;
    }
    return QWindow::event(e);
  }

#ifdef Q_OS_WIN
  // The frame Windows users know, without its drawing: the window keeps the styles of a framed
  // window (resize border, caption, system menu, minimise and maximise boxes), so it gets Aero
  // Snap, the minimise and maximise animations and the system menu, while WM_NCCALCSIZE makes
  // all of it client area and WM_NCHITTEST names the window bar's parts to the system. Qt's
  // Windows platform gives a FramelessWindowHint window WS_POPUP alone and then keeps out of the
  // way: it takes its frame margins from our WM_NCCALCSIZE answer (none) and, for a frameless
  // window, keeps a maximised window to the screen's available area (WM_GETMINMAXINFO).
  bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override {
    if (type != "windows_generic_MSG") return false;
    MSG* msg = static_cast<MSG*>(message);
    switch (msg->message) {
      case WM_NCCALCSIZE: {
        // The proposed window rectangle stays the client rectangle. A maximised window is
        // placed by the system a border's width beyond the monitor on each side when it has a
        // resize border; its client area keeps to the monitor's work area, so the task bar stays
        // visible and nothing of the window is off screen.
        if (msg->wParam != 0 && IsZoomed(msg->hwnd)) {
          RECT& proposed = reinterpret_cast<NCCALCSIZE_PARAMS*>(msg->lParam)->rgrc[0];
          MONITORINFO monitor{};
          monitor.cbSize = sizeof monitor;
          if (GetMonitorInfoW(MonitorFromRect(&proposed, MONITOR_DEFAULTTONEAREST), &monitor)) {
            RECT clamped;
            if (IntersectRect(&clamped, &proposed, &monitor.rcWork)) proposed = clamped;
          }
        }
        *result = 0;
        return true;
      }
      case WM_NCHITTEST: {
        RECT client;
        POINT origin{0, 0};
        if (!GetClientRect(msg->hwnd, &client) || !ClientToScreen(msg->hwnd, &origin)) return false;
        const WindowPart part = windowPartAt(
            Rect::of({origin.x, origin.y}, {client.right, client.bottom}),
            {GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)},
            static_cast<float>(devicePixelRatio()), bar_, IsZoomed(msg->hwnd) != 0);
        *result = hitCode(part);
        return true;
      }
      // The caption buttons are the window bar's own: the pointer over them arrives as
      // non-client input, which goes to the bar as if it were client input (hover, press,
      // click), and Windows' own button handling never runs.
      case WM_NCMOUSEMOVE:
      case WM_NCLBUTTONDOWN:
      case WM_NCLBUTTONDBLCLK:
      case WM_NCLBUTTONUP: {
        if (!isCaptionButton(msg->wParam)) return false;
        POINT at{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
        ScreenToClient(msg->hwnd, &at);
        PointerKind kind = PointerKind::Move;
        if (msg->message == WM_NCLBUTTONUP) kind = PointerKind::Release;
        else if (msg->message != WM_NCMOUSEMOVE) kind = PointerKind::Press;
        if (kind == PointerKind::Move) {
          // Ask for WM_NCMOUSELEAVE, so hover ends when the pointer leaves the window from here.
          TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_NONCLIENT, msg->hwnd, 0};
          TrackMouseEvent(&track);
        }
        const qreal ratio = devicePixelRatio();
        lastLocal_ = QPointF(at.x / ratio, at.y / ratio);
        queue({kind, {static_cast<float>(at.x), static_cast<float>(at.y)}, {},
               std::chrono::steady_clock::now()});
        *result = 0;
        return true;
      }
      case WM_NCMOUSELEAVE:
        queue({PointerKind::Leave, {}, {}, std::chrono::steady_clock::now()});
        return false;
      default:
        return false;
    }
  }
#endif

  void exposeEvent(QExposeEvent*) override {
    if (isExposed()) render();
  }

  void resizeEvent(QResizeEvent*) override {
    store_.resize(size());
    retained_ = nextRetained();
    if (isExposed()) render();
  }

  void mousePressEvent(QMouseEvent* e) override { press(e); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { press(e); }  // Qt's second press

  void mouseMoveEvent(QMouseEvent* e) override {
    lastLocal_ = e->position();
    if (moveFrom_ && (e->buttons() & Qt::LeftButton)) {
      const QPointF travelled = e->globalPosition() - moveFrom_->pointer;
      if (!moving_ && std::hypot(travelled.x(), travelled.y()) >= moveThreshold) {
        if (startSystemMove()) {
          // The window system has the pointer now; the press will not see its release.
          moveFrom_.reset();
          router_.cancel();
          return;
        }
        moving_ = true;  // no system move here (e.g. offscreen): move by hand
      }
      if (moving_) {
        setPosition(moveFrom_->window + travelled.toPoint());
        return;
      }
    }
    queue({PointerKind::Move, device(e->position()), {}, std::chrono::steady_clock::now()});
    updateCursor(e->position());
  }

  void mouseReleaseEvent(QMouseEvent* e) override {
    const bool wasMoving = moving_;
    moving_ = false;
    moveFrom_.reset();
    if (wasMoving) {
      router_.cancel();
      return;
    }
    queue({PointerKind::Release, device(e->position()), {}, std::chrono::steady_clock::now()});
  }

  void keyPressEvent(QKeyEvent* e) override {
    KeyPress press;
    const int key = e->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
      press.character = static_cast<char>('A' + (key - Qt::Key_A));
    } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
      press.character = static_cast<char>('0' + (key - Qt::Key_0));
    } else {
      switch (key) {
        case Qt::Key_F5: press.key = Key::F5; break;
        case Qt::Key_Up: press.key = Key::Up; break;
        case Qt::Key_Down: press.key = Key::Down; break;
        case Qt::Key_PageUp: press.key = Key::PageUp; break;
        case Qt::Key_PageDown: press.key = Key::PageDown; break;
        case Qt::Key_Home: press.key = Key::Home; break;
        case Qt::Key_End: press.key = Key::End; break;
        default: QWindow::keyPressEvent(e); return;
      }
    }
    press.ctrl = e->modifiers().testFlag(Qt::ControlModifier);
    press.alt = e->modifiers().testFlag(Qt::AltModifier);
    keys_.push_back(press);
    requestUpdate();
  }

  void wheelEvent(QWheelEvent* e) override {
    QPointF pixels;
    if (!e->pixelDelta().isNull()) {
      pixels = QPointF(e->pixelDelta()) * devicePixelRatio();
    } else {
      const qreal step = static_cast<qreal>(List::wheelStep) * devicePixelRatio();
      pixels = QPointF(e->angleDelta()) / 120.0 * step;
    }
    // Qt's delta is positive when the wheel turns away from the user, which shows earlier
    // content; our scroll is positive towards the end.
    queue({PointerKind::Scroll, device(e->position()),
           {static_cast<float>(-pixels.x()), static_cast<float>(-pixels.y())},
           std::chrono::steady_clock::now()});
  }

 private:
  void press(QMouseEvent* e) {
    lastLocal_ = e->position();
    if (e->button() != Qt::LeftButton) return;
    if (const Qt::Edges edges = edgesAt(e->position()); edges && !isMaximized()) {
      startSystemResize(edges);
      return;
    }
    queue({PointerKind::Press, device(e->position()), {}, std::chrono::steady_clock::now()});
    if (router_.grabbedKind() == HitKind::WindowMove)
      moveFrom_ = MoveStart{e->globalPosition(), position()};
  }

  Qt::Edges edgesAt(QPointF p) const {
    Qt::Edges edges;
    if (p.x() < resizeMargin) edges |= Qt::LeftEdge;
    if (p.x() >= width() - resizeMargin) edges |= Qt::RightEdge;
    if (p.y() < resizeMargin) edges |= Qt::TopEdge;
    if (p.y() >= height() - resizeMargin) edges |= Qt::BottomEdge;
    return edges;
  }

  void updateCursor(QPointF local) {
    Qt::CursorShape shape = Qt::ArrowCursor;
    const Qt::Edges edges = isMaximized() || router_.grabbedKind() ? Qt::Edges() : edgesAt(local);
    if ((edges & Qt::LeftEdge && edges & Qt::TopEdge) || (edges & Qt::RightEdge && edges & Qt::BottomEdge))
      shape = Qt::SizeFDiagCursor;
    else if ((edges & Qt::RightEdge && edges & Qt::TopEdge) || (edges & Qt::LeftEdge && edges & Qt::BottomEdge))
      shape = Qt::SizeBDiagCursor;
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
      shape = Qt::SizeHorCursor;
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
      shape = Qt::SizeVerCursor;
    else if (router_.cursor() == Cursor::Pointer)
      shape = Qt::PointingHandCursor;
    if (shape != cursorShape_) {
      cursorShape_ = shape;
      setCursor(QCursor(shape));
    }
  }

  PointF device(QPointF logical) const {
    const qreal ratio = devicePixelRatio();
    return {static_cast<float>(logical.x() * ratio), static_cast<float>(logical.y() * ratio)};
  }

  void queue(const PointerEvent& event) {
    router_.dispatch(event);
    requestUpdate();
  }

#ifdef Q_OS_WIN
  void keepNativeFrame() {
    const HWND hwnd = reinterpret_cast<HWND>(winId());
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    SetWindowLongPtrW(hwnd, GWL_STYLE,
                      style | WS_THICKFRAME | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    // The frame is worked out again (WM_NCCALCSIZE), the window keeps its place and size.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER |
                     SWP_NOACTIVATE);
  }
#endif

  void deliver(const WindowEvent& event) {
    if (handler_) handler_(owner_, event);
  }

  void render() {
    if (destroyed_ || !isExposed()) return;
    const qreal ratio = devicePixelRatio();
    FrameEvent frame;
    frame.size = {static_cast<int>(std::lround(width() * ratio)),
                  static_cast<int>(std::lround(height() * ratio))};
    frame.pxPerDp = static_cast<float>(ratio);
    frame.keys = keys_;
    inFrame_ = true;
    deliver(frame);
    inFrame_ = false;
    keys_.clear();
  }

  void finish(std::optional<std::string> error) {
    if (destroyed_) return;
    destroyed_ = true;
    {
      std::lock_guard lock(poster_->mutex);
      poster_->window = nullptr;
    }
    deliver(DestroyEvent{std::move(error)});
  }

  struct MoveStart {
    QPointF pointer;
    QPoint window;
  };

  gui::Window& owner_;
  Handler handler_;
  std::shared_ptr<Poster> poster_;
  QBackingStore store_;
  std::uint64_t retained_ = nextRetained();  // names the store's pixels (gui::Canvas)
  Router router_;
  std::vector<KeyPress> keys_;
  std::optional<MoveStart> moveFrom_;
  QPointF lastLocal_;
  Qt::CursorShape cursorShape_ = Qt::ArrowCursor;
#ifdef Q_OS_WIN
  WindowBarAreas bar_;  // from the last drawn frame, for WM_NCHITTEST
#endif
  bool moving_ = false;
  bool inFrame_ = false;
  bool destroyed_ = false;
};

Window::Window(const WindowOptions& options, Handler handler)
    : native_(std::make_unique<Native>(*this, options, std::move(handler))) {}

Window::~Window() = default;

void Window::invalidate() { native_->poster()->post(); }

std::function<void()> Window::invalidator() const {
  return [poster = native_->poster()] { poster->post(); };
}

void Window::submit(const Ops& ops) { native_->submit(ops); }

void Window::perform(const WindowActions& actions) {
  if (actions.minimize) native_->showMinimized();
  if (actions.maximize) native_->showMaximized();
  if (actions.restore) native_->showNormal();
  if (actions.close) native_->close();
}


bool Window::maximized() const { return native_->isMaximized(); }

QWindow* Window::qwindow() { return native_.get(); }

}  // namespace korvane::gui
