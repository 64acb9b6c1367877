#pragma once
// The receiver of the notification service's ActionInvoked signal. QtDBus delivers signals only
// to slots, so this one small class goes through moc; it is private to notifier.cpp.
#include <functional>

#include <QObject>
#include <QString>

namespace korvane::gui {

class NotificationActions final : public QObject {
  Q_OBJECT

 public:
  explicit NotificationActions(std::function<void(uint id, const QString& action)> invoked)
      : invoked_(std::move(invoked)) {}

 public Q_SLOTS:
  void actionInvoked(uint id, const QString& action) { invoked_(id, action); }

 private:
  std::function<void(uint, const QString&)> invoked_;
};

}  // namespace korvane::gui
