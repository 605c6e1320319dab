// fake-remote-desktop LOG: the desktop portal's RemoteDesktop keyboard on the session bus, for a
// compositor whose portal has none. Its "dialog" says yes at once. It writes to LOG one line per
// event: "session", "start asked" (the dialog a real portal shows) or "start restored" (a restore
// token it gave out came back), "key KEYSYM STATE", "closed". The paste keystroke it is sent
// goes on through a virtual keyboard of its own, Ctrl+Shift+V when Shift was held, so the text
// lands in the window in front. Prints "ready" once the portal is on the bus.
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandKeySender.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QSet>

#include <cstdio>
#include <memory>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace {

const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");

QString senderPart(const QDBusMessage &call)
{
    QString sender = call.service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return sender;
}

class FakeRemoteDesktop : public QDBusVirtualObject
{
public:
    FakeRemoteDesktop(QDBusConnection bus, const QString &logPath)
        : m_bus(std::move(bus)), m_log(logPath),
          m_connection(std::make_shared<WaylandConnection>()), m_keys(m_connection)
    {
        m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        const QString member = message.member();
        const QVariantList args = message.arguments();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            if (args.value(0).toString() != QLatin1String("org.freedesktop.portal.RemoteDesktop"))
                return false;
            m_bus.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.portal.Session")) {
            log("closed");
            m_bus.send(message.createReply());
            return true;
        }
        if (message.interface() != QLatin1String("org.freedesktop.portal.RemoteDesktop"))
            return false;
        if (member == QLatin1String("NotifyKeyboardKeysym")) {
            key(args.at(2).toInt(), args.at(3).toUInt() == 1);
            m_bus.send(message.createReply());
            return true;
        }

        const QVariantMap options = qdbus_cast<QVariantMap>(args.last());
        QVariantMap results;
        if (member == QLatin1String("CreateSession")) {
            log("session");
            results.insert(
                QStringLiteral("session_handle"),
                QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                    .arg(senderPart(message),
                         options.value(QStringLiteral("session_handle_token")).toString()));
        } else if (member == QLatin1String("SelectDevices")) {
            m_offeredToken = options.value(QStringLiteral("restore_token")).toString();
        } else if (member == QLatin1String("Start")) {
            log(m_issued.contains(m_offeredToken) ? "start restored" : "start asked");
            const QString token = QStringLiteral("token-%1").arg(m_issued.size() + 1);
            m_issued.insert(token);
            results.insert(QStringLiteral("devices"), uint(1));
            results.insert(QStringLiteral("restore_token"), token);
        } else {
            return false;
        }
        const QString request =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                .arg(senderPart(message), options.value(QStringLiteral("handle_token")).toString());
        m_bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage answer = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        answer << uint(0) << results;
        m_bus.send(answer);
        return true;
    }

private:
    void log(const QString &line) { m_log.write((line + QLatin1Char('\n')).toUtf8()); }

    void key(int keysym, bool pressed)
    {
        log(QStringLiteral("key 0x%1 %2").arg(keysym, 0, 16).arg(pressed ? 1 : 0));
        if (keysym == XKB_KEY_Shift_L)
            m_shift = pressed;
        if (keysym != XKB_KEY_v || !pressed)
            return;
        // The key sender's own terminal rule turns a terminal's name into Ctrl+Shift+V.
        std::optional<AppWindow> target;
        if (m_shift)
            target = AppWindow{0, QStringLiteral("foot"), QStringLiteral("foot"),
                               QStringLiteral("foot")};
        m_keys.sendPaste(target);
    }

    QDBusConnection m_bus;
    QFile m_log;
    std::shared_ptr<WaylandConnection> m_connection;
    WaylandKeySender m_keys;
    QSet<QString> m_issued;
    QString m_offeredToken;
    bool m_shift = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fake-remote-desktop LOG\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeRemoteDesktop portal(bus, QString::fromLocal8Bit(argv[1]));
    if (!bus.registerVirtualObject(desktopPath, &portal, QDBusConnection::SubPath) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "fake-remote-desktop: the portal's name is taken\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
