/*
 * Turns the asynchronous screenshot portal into one blocking call: the signal handlers store the
 * outcome in locals and quit the loop, and the checks after it sort out call failure, refusal and
 * unreadable image.
 */
#include "PortalScreenshot.h"

#include "platform/freedesktop/PortalRequest.h"

#include <QDBusConnection>
#include <QPointer>
#include <QTimer>
#include <QUrl>

QImage PortalScreenshot::take(QString *error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *error = QStringLiteral("no session bus for the screenshot portal");
        return {};
    }
    // Any nonzero start value makes a wait that runs out count as failure; the message then reads
    // "answered 2".
    uint response = 2;
    QString uri;
    QString callError;
    // Gone by itself once it has answered; deleted here when the wait ran out first.
    const QPointer<PortalRequest> request = PortalRequest::call(
        bus, QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"),
        {QString(), QVariantMap{{QStringLiteral("interactive"), false}}},
        QStringLiteral("tandrel_capture"), this);
    connect(request, &PortalRequest::answered, &m_loop,
            [this, &response, &uri](uint code, const QVariantMap &results) {
                response = code;
                uri = results.value(QStringLiteral("uri")).toString();
                m_loop.quit();
            });
    connect(request, &PortalRequest::failed, &m_loop, [this, &callError](const QString &message) {
        callError = message.isEmpty() ? QStringLiteral("no answer") : message;
        m_loop.quit();
    });
    // The portal may show a dialog the first time; give the user time to answer it.
    QTimer::singleShot(120000, &m_loop, &QEventLoop::quit);
    m_loop.exec();
    // The handlers write to this call's locals by reference, so a request still pending must not
    // outlive them; if it is already gone, the pointer is null and this does nothing.
    delete request;

    if (!callError.isEmpty()) {
        *error = QStringLiteral("the screenshot portal is not available: %1").arg(callError);
        return {};
    }
    if (response != 0 || uri.isEmpty()) {
        *error = QStringLiteral("the screenshot portal answered %1").arg(response);
        return {};
    }
    const QString path = QUrl(uri).toLocalFile();
    QImage image(path);
    if (image.isNull())
        *error = QStringLiteral("could not read the portal's screenshot %1").arg(path);
    return image;
}
