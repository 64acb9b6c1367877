// A notification service of the end-to-end tests' own: owns org.freedesktop.Notifications on the
// session bus and appends one line per Notify call to the file named on the command line:
//   summary <TAB> body (newlines as \n) <TAB> urgency <TAB> actions joined by ',' <TAB> image WxH
// A call of org.korvane.NotifySink.Invoke makes it emit ActionInvoked(last id, "default"), as a
// notification server does when the user clicks the last notification. Prints "ready" once it
// owns the name.
#include <cstdio>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

class Sink final : public QDBusVirtualObject {
 public:
  explicit Sink(const QString& file) : log_(file) {}

  bool open() { return log_.open(QIODevice::Append | QIODevice::Text); }

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString member = message.member();
    if (message.interface() == QStringLiteral("org.korvane.NotifySink") && member == "Invoke") {
      QDBusMessage signal = QDBusMessage::createSignal(path, interfaceName, "ActionInvoked");
      signal << lastId_ << QStringLiteral("default");
      connection.send(signal);
      connection.send(message.createReply());
      return true;
    }
    if (member == "GetCapabilities") {
      connection.send(message.createReply(QStringList{"actions", "body", "body-images"}));
      return true;
    }
    if (member == "GetServerInformation") {
      connection.send(message.createReply(QVariantList{"sink", "korvane", "1", "1.2"}));
      return true;
    }
    if (member != "Notify" || message.arguments().size() != 8) return false;
    const QVariantList args = message.arguments();
    const QVariantMap hints = qdbus_cast<QVariantMap>(args[6]);
    QString image = "none";
    if (hints.contains("image-data")) {
      const QDBusArgument arg = hints.value("image-data").value<QDBusArgument>();
      int width = 0, height = 0;
      arg.beginStructure();
      arg >> width >> height;
      image = QString("%1x%2").arg(width).arg(height);
    }
    QString body = args[4].toString();
    body.replace('\n', "\\n");
    const QString line = QStringList{args[3].toString(), body,
                                     QString::number(hints.value("urgency", -1).toInt()),
                                     args[5].toStringList().join(','), image}
                             .join('\t');
    log_.write(line.toUtf8() + '\n');
    log_.flush();
    lastId_ = ++count_;
    connection.send(message.createReply(QVariant::fromValue(lastId_)));
    return true;
  }

 private:
  QFile log_;
  uint count_ = 0;
  uint lastId_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvane-notify-sink FILE\n");
    return 2;
  }
  Sink sink(QString::fromLocal8Bit(argv[1]));
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!sink.open() || !bus.isConnected() || !bus.registerVirtualObject(path, &sink) ||
      !bus.registerService("org.freedesktop.Notifications")) {
    std::fprintf(stderr, "korvane-notify-sink: cannot serve: %s\n",
                 qPrintable(bus.lastError().message()));
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}
