#include "PortalScreenshot.h"

#include "platform/freedesktop/Portal.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QTimer>
#include <QUrl>

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
} // namespace

QImage PortalScreenshot::take(QString *error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *error = QStringLiteral("no session bus for the screenshot portal");
        return {};
    }
    const QString token = QStringLiteral("tandrel_capture");
    m_requestPath = Portal::requestPath(bus, token);
    // Listen before calling: the answer may come before the reply that names the request.
    bus.connect(portalService, m_requestPath, requestInterface, QStringLiteral("Response"), this,
                SLOT(answered(QDBusMessage)));

    QDBusMessage call = QDBusMessage::createMethodCall(
        portalService, QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
    call << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("interactive"), false}};
    const QDBusReply<QDBusObjectPath> reply = bus.call(call);
    if (!reply.isValid()) {
        *error = QStringLiteral("the screenshot portal is not available: %1")
                     .arg(reply.error().message());
        return {};
    }
    if (reply.value().path() != m_requestPath) {
        bus.connect(portalService, reply.value().path(), requestInterface,
                    QStringLiteral("Response"), this, SLOT(answered(QDBusMessage)));
        m_requestPath = reply.value().path();
    }
    // The portal may show a dialog the first time; give the user time to answer it.
    QTimer::singleShot(120000, &m_loop, &QEventLoop::quit);
    m_loop.exec();

    if (m_response != 0 || m_uri.isEmpty()) {
        *error = QStringLiteral("the screenshot portal answered %1").arg(m_response);
        return {};
    }
    const QString path = QUrl(m_uri).toLocalFile();
    QImage image(path);
    if (image.isNull())
        *error = QStringLiteral("could not read the portal's screenshot %1").arg(path);
    return image;
}

void PortalScreenshot::answered(const QDBusMessage &message)
{
    if (message.path() != m_requestPath || message.arguments().size() < 2)
        return;
    m_response = message.arguments().at(0).toUInt();
    m_uri =
        qdbus_cast<QVariantMap>(message.arguments().at(1)).value(QStringLiteral("uri")).toString();
    m_loop.quit();
}
