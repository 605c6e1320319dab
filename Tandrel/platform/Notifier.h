#pragma once

#include <QString>

class QSystemTrayIcon;

// Desktop notifications: a short message the user sees even when none of our windows is open.
class Notifier
{
public:
    virtual ~Notifier() = default;
    virtual void notify(const QString &summary, const QString &body) = 0;
    // Where to show messages when the desktop has no notification service; held weakly.
    virtual void setTrayIcon(QSystemTrayIcon *trayIcon) = 0;
};
