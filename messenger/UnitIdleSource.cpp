#include "messenger/UnitIdleSource.h"

#include "core/UnitLog.h"
#include "messenger/UnitX11IdleTime.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QObject>

namespace {

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");

// Follows the screen saver's active state: its ActiveChanged signal, and a GetActive
// asked in the background at every test so that a missed signal is caught up with at
// the next poll. A test never waits for the bus; it answers what was last heard.
class TScreenSaverLock : public QObject {
  Q_OBJECT
 public:
  static std::unique_ptr<TScreenSaverLock> Open() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) return nullptr;
    if (!bus.interface()->isServiceRegistered(kScreenSaverService).value()) return nullptr;
    auto lock = std::make_unique<TScreenSaverLock>();
    bus.connect(kScreenSaverService, kScreenSaverPath, kScreenSaverInterface,
                QStringLiteral("ActiveChanged"), lock.get(), SLOT(ActiveChanged(bool)));
    lock->Ask();
    return lock;
  }

  bool Locked() {
    Ask();
    return locked_;
  }

 private slots:
  void ActiveChanged(bool active) { locked_ = active; }

 private:
  void Ask() {
    if (pending_) return;
    pending_ = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        kScreenSaverService, kScreenSaverPath, kScreenSaverInterface, QStringLiteral("GetActive"));
    auto *watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *done) {
              pending_ = false;
              const QDBusPendingReply<bool> reply = *done;
              // A failed call keeps what was last known: one lost answer is no unlock.
              if (!reply.isError()) locked_ = reply.value();
              done->deleteLater();
            });
  }

  bool locked_ = false;
  bool pending_ = false;
};

class TDesktopIdleSource : public TIdleSource {
 public:
  TDesktopIdleSource(std::unique_ptr<TX11IdleTime> x11, std::unique_ptr<TScreenSaverLock> lock)
      : x11_(std::move(x11)), lock_(std::move(lock)) {}

  bool CanMeasureIdle() const override { return x11_ != nullptr; }
  std::int64_t IdleTime() override { return x11_ ? x11_->IdleTime() : 0; }
  bool CanTestLock() const override { return lock_ != nullptr; }
  bool DesktopLocked() override { return lock_ && lock_->Locked(); }

 private:
  std::unique_ptr<TX11IdleTime> x11_;
  std::unique_ptr<TScreenSaverLock> lock_;
};

}  // namespace

std::unique_ptr<TIdleSource> CreateDesktopIdleSource() {
  // Only a program drawn on the X server may read its idle time: under another platform
  // (offscreen, Wayland) the X server, if any, does not see this user's input.
  std::unique_ptr<TX11IdleTime> x11;
  if (QGuiApplication::platformName() == QLatin1String("xcb")) x11 = TX11IdleTime::Open();
  std::unique_ptr<TScreenSaverLock> lock = TScreenSaverLock::Open();
  static bool told = false;
  if (!told) {
    told = true;
    if (!x11) WriteLog(QStringLiteral("Auto-away: no idle time on this desktop, never idle"));
    if (!lock) WriteLog(QStringLiteral("Auto-away: no screen-saver service, never locked"));
  }
  return std::make_unique<TDesktopIdleSource>(std::move(x11), std::move(lock));
}

#include "UnitIdleSource.moc"
