/*
 * Joins each notification into one string and remembers the tray icon it was last given.
 */
#pragma once

#include "platform/Notifier.h"

#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>

// Keeps the notifications for assertions, each as "summary: body".
class FakeNotifier : public Notifier
{
public:
    void notify(const QString &summary, const QString &body) override
    {
        m_notifications.append(summary + QStringLiteral(": ") + body);
    }
    void setTrayIcon(QSystemTrayIcon *trayIcon) override { m_trayIcon = trayIcon; }

    QStringList notifications() const { return m_notifications; }
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }

private:
    QStringList m_notifications;
    // Not owned: the QPointer turns null when the icon is destroyed, so trayIcon() does not return
    // a dangling pointer.
    QPointer<QSystemTrayIcon> m_trayIcon;
};
