/*
 * Sends each message as an asynchronous D-Bus Notify call and turns to the tray icon when the
 * session bus is missing or the call comes back as an error.
 */
#include "platform/freedesktop/FreedesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
// The server's default display time.
constexpr int defaultTimeout = -1;
} // namespace

void FreedesktopNotifier::notify(const QString &summary, const QString &body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        showInTray(summary, body);
        return;
    }
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("tandrel")}};
    message << QStringLiteral("Tandrel") << 0u << QStringLiteral("tandrel") << summary << body
            << QStringList() << hints << defaultTimeout;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    // Copies of summary and body are captured because the answer comes after notify() has
    // returned. The watcher's parent and the context object are both this, so destroying the
    // notifier drops a pending answer.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, summary, body] {
        watcher->deleteLater();
        if (watcher->isError())
            showInTray(summary, body);
    });
}

void FreedesktopNotifier::showInTray(const QString &summary, const QString &body)
{
    // m_trayIcon is a QPointer, so it reads as null once the icon is deleted.
    if (m_trayIcon && QSystemTrayIcon::isSystemTrayAvailable())
        m_trayIcon->showMessage(summary, body, QSystemTrayIcon::Information);
}
