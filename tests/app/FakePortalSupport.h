#pragma once

#include "AppTestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

// What the fake desktop portals of the tests share: a private session bus, and the way a portal
// answers a call that makes a request.
namespace FakePortalSupport {

inline const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString desktopService = QStringLiteral("org.freedesktop.portal.Desktop");

// A session bus of the test's own (dbus-daemon --session), gone with the object.
class PrivateBus
{
public:
    // Returns the bus address, empty when no daemon could start.
    QString start()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted())
            return {};
        processEventsUntil([&] { return m_daemon.canReadLine(); });
        return QString::fromUtf8(m_daemon.readLine()).trimmed();
    }

    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

private:
    QProcess m_daemon;
};

// The request object a call with this handle_token option answers on, as the portal names it.
inline QString requestPath(const QDBusMessage &call, const QVariantMap &options)
{
    QString sender = call.service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
        .arg(sender, options.value(QStringLiteral("handle_token")).toString());
}

// The session object made with this session_handle_token option.
inline QString sessionPath(const QDBusMessage &call, const QVariantMap &options)
{
    QString sender = call.service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
        .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
}

// Replies to call with its request's path, then answers on that request.
inline void answer(QDBusConnection &bus, const QDBusMessage &call, const QString &request,
                   uint response, const QVariantMap &results)
{
    bus.send(call.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    QDBusMessage signal = QDBusMessage::createSignal(
        request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    signal << response << results;
    bus.send(signal);
}

// A private session bus with a fake portal (Portal, made from its connection) on it; the code under
// test talks over a second connection, clientBus, and is gone before this TearDown runs.
template <typename Portal> class PortalBusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        address = bus.start();
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon is needed";
        QDBusConnection portalBus =
            QDBusConnection::connectToBus(address, QStringLiteral("fake-portal"));
        ASSERT_TRUE(portalBus.isConnected());
        portal = std::make_unique<Portal>(portalBus);
        ASSERT_TRUE(
            portalBus.registerVirtualObject(desktopPath, portal.get(), QDBusConnection::SubPath));
        ASSERT_TRUE(portalBus.registerService(desktopService));
        clientBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("client")));
        ASSERT_TRUE(clientBus->isConnected());
    }

    void TearDown() override
    {
        QCoreApplication::processEvents();
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        // Calls still queued for the portal are delivered, and the portal goes, while its
        // connection is still there: a queued call destroyed after it crashed Qt D-Bus.
        QCoreApplication::processEvents();
        portal.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    PrivateBus bus;
    QString address;
    std::unique_ptr<Portal> portal;
    std::unique_ptr<QDBusConnection> clientBus;
};

} // namespace FakePortalSupport
