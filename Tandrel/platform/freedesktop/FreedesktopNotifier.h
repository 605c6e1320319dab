#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include "platform/Notifier.h"

// org.freedesktop.Notifications on the session bus, called without waiting for the answer; when
// no notification service runs, the tray icon's own message.
class FreedesktopNotifier : public QObject, public Notifier
{
    Q_OBJECT
public:
    using QObject::QObject;
    void notify(const QString &summary, const QString &body) override;
    void setTrayIcon(QSystemTrayIcon *trayIcon) override { m_trayIcon = trayIcon; }

private:
    void showInTray(const QString &summary, const QString &body);

    QPointer<QSystemTrayIcon> m_trayIcon;
};
