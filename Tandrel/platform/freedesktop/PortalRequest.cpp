/*
 * Makes one portal method call and waits, without blocking, for the Response signal that a
 * separate request object sends. call() subscribes first and then sends. The request ends at most
 * once, through answered, failed or a silent abandon(), and finish() then schedules its own
 * deletion, so a caller that keeps the pointer should hold it in a QPointer.
 */
#include "platform/freedesktop/PortalRequest.h"

#include "platform/freedesktop/Portal.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
} // namespace

PortalRequest *PortalRequest::call(const QDBusConnection &bus, const QString &interface,
                                   const QString &method, QVariantList arguments,
                                   const QString &token, QObject *parent)
{
    auto *request = new PortalRequest(bus, parent);
    QVariantMap options = arguments.isEmpty() ? QVariantMap() : arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    // For the sender :1.42 and the token tandrel_keyboard_request_2 the path ends in
    // /request/1_42/tandrel_keyboard_request_2.
    request->listen(Portal::requestPath(bus, token));

    QDBusMessage message =
        QDBusMessage::createMethodCall(Portal::service(), Portal::path(), interface, method);
    message.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(request->m_bus.asyncCall(message), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request, [request, watcher] {
        watcher->deleteLater();
        // An abandoned request lives until the event loop deletes it, so the reply can still
        // arrive here.
        if (request->m_finished)
            return;
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            request->finish();
            emit request->failed(reply.error().message());
            return;
        }
        // A portal that names the request differently gets the subscription moved to its path.
        if (reply.value().path() != request->m_path) {
            request->stopListening();
            request->listen(reply.value().path());
        }
    });
    return request;
}

PortalRequest::PortalRequest(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
}

PortalRequest::~PortalRequest()
{
    stopListening();
}

void PortalRequest::abandon()
{
    // Cuts the caller's connections, so neither answered nor failed reaches it afterwards.
    disconnect(this, nullptr, nullptr, nullptr);
    finish();
}

void PortalRequest::listen(const QString &path)
{
    m_path = path;
    m_bus.connect(Portal::service(), m_path, requestInterface, QStringLiteral("Response"), this,
                  SLOT(responded(QDBusMessage)));
}

void PortalRequest::stopListening()
{
    if (m_path.isEmpty())
        return;
    m_bus.disconnect(Portal::service(), m_path, requestInterface, QStringLiteral("Response"), this,
                     SLOT(responded(QDBusMessage)));
    m_path.clear();
}

void PortalRequest::responded(const QDBusMessage &message)
{
    if (m_finished || message.path() != m_path || message.arguments().size() < 2)
        return;
    // Runs before the signal, so a slot that abandons this request finds it already finished;
    // deleteLater() keeps the object alive while the signal is being emitted.
    finish();
    emit answered(message.arguments().at(0).toUInt(),
                  qdbus_cast<QVariantMap>(message.arguments().at(1)));
}

void PortalRequest::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    stopListening();
    deleteLater();
}
