#pragma once

// What the callers of the desktop portal (org.freedesktop.portal.Desktop) share. Header only:
// the capture tool, a program of its own, uses it too.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace Portal {

inline QString service()
{
    return QStringLiteral("org.freedesktop.portal.Desktop");
}

inline QString path()
{
    return QStringLiteral("/org/freedesktop/portal/desktop");
}

// A session handle in a portal's results: an object path, or a string from older portals.
inline QString objectPath(const QVariant &value)
{
    if (value.canConvert<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// The object a call made with handle_token = token answers on. Listening there before the call
// catches an answer that comes before the reply naming the request.
inline QString requestPath(const QDBusConnection &bus, const QString &token)
{
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

// One entry of GlobalShortcuts' a(sa{sv}).
struct Shortcut
{
    QString id;
    QVariantMap options;
};

inline QDBusArgument &operator<<(QDBusArgument &argument, const Shortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.options;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument &operator>>(const QDBusArgument &argument, Shortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.options;
    argument.endStructure();
    return argument;
}

} // namespace Portal

Q_DECLARE_METATYPE(Portal::Shortcut)
