// The floor under the dashboard's start-up: the same Qt on the same platform opening a plain
// window that fills itself and draws one line of text, nothing else. It prints when its first
// paint was handed to the window system, as the dashboard does with KORVANE_FRAME_TIMES=1:
//
//   korvane-bare: first paint <Unix time in nanoseconds>
//
// and keeps running until it is killed, so that its memory can be read too (bench/perf.sh).
#include <QBackingStore>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

#include <chrono>
#include <cstdio>

namespace {

class BareWindow : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(0, 0), size()), QColor(0xF5, 0xF8, 0xFF));
    painter.setPen(QColor(0x27, 0x30, 0x4A));
    painter.drawText(QPoint(24, 40), QStringLiteral("瞭望舱 · BTC 量化站"));
    if (!painted_) {
      painted_ = true;
      // After this paint event QRasterWindow flushes its backing store to the window.
      QMetaObject::invokeMethod(this, [] {
        const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        std::fprintf(stderr, "korvane-bare: first paint %lld\n", static_cast<long long>(now));
        std::fflush(stderr);
      }, Qt::QueuedConnection);
    }
  }

 private:
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  BareWindow window;
  window.setTitle(QStringLiteral("瞭望舱 · BTC 量化站"));
  window.resize(1180, 760);
  window.show();
  return QGuiApplication::exec();
}
