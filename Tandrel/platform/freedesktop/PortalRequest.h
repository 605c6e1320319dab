#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class QDBusMessage;

// One call of a desktop portal method that answers through an org.freedesktop.portal.Request
// object. It listens before calling, since the answer may come before the reply that names the
// request, and follows a portal that names its requests its own way. It reports once, then
// deletes itself: answered() with the portal's response code (0 success, 1 cancelled by the
// user, 2 other failure) and results, or failed() when the call itself fails (no such portal).
// Deleting it earlier abandons the call.
class PortalRequest : public QObject
{
    Q_OBJECT
public:
    // arguments are the method's, the last one its options map; a handle_token of token is added
    // there. The call leaves at once.
    static PortalRequest *call(const QDBusConnection &bus, const QString &interface,
                               const QString &method, QVariantList arguments, const QString &token,
                               QObject *parent);
    ~PortalRequest() override;

    // Nothing more is reported; the object goes soon after (safe inside its own signals).
    void abandon();

signals:
    void answered(uint response, const QVariantMap &results);
    void failed(const QString &error);

private slots:
    void responded(const QDBusMessage &message);

private:
    PortalRequest(const QDBusConnection &bus, QObject *parent);
    void listen(const QString &path);
    void stopListening();
    void finish();

    QDBusConnection m_bus;
    QString m_path;
    bool m_finished = false;
};
