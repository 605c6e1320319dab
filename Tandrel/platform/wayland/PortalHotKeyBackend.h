#pragma once

#include "platform/HotKeyBackend.h"

#include <QDBusConnection>
#include <QMap>
#include <QPointer>
#include <QString>

class PortalRequest;
class QDBusMessage;

// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts): one
// session holds every grab; the portal asks the user once and remembers the answer. Grabs made
// in one turn of the event loop are bound together; a later change binds the whole set again in
// a new session. Refusals arrive through refused().
class PortalHotKeyBackend : public HotKeyBackend
{
    Q_OBJECT
public:
    // Status codes of refused(): the portal's response codes (1 cancelled by the user, 2 other
    // failure) and these.
    enum Status {
        NoPortal = -1,    // the session bus has no GlobalShortcuts portal
        NotAssigned = -2, // the portal bound the session but left this shortcut out
    };

    // descriptions: what each id does, as the portal shows it to the user.
    explicit PortalHotKeyBackend(const QMap<quint32, QString> &descriptions = {},
                                 const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                 QObject *parent = nullptr);
    ~PortalHotKeyBackend() override;

    int grab(quint32 id, int key, Qt::KeyboardModifiers modifiers) override;
    void ungrab(quint32 id) override;

    // The shortcut's preferred trigger in the portal's notation ("LOGO+SHIFT+c"); empty when
    // the key has no name there.
    static QString trigger(int key, Qt::KeyboardModifiers modifiers);

private slots:
    void activated(const QDBusMessage &message);

private:
    struct Shortcut
    {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
    };
    enum class Step { Idle, Probing, CreatingSession, Binding, Bound };

    void scheduleBind();
    void start();
    void probed(bool present);
    void createSession();
    void bindShortcuts(const QString &sessionHandle);
    void closeSession();
    // Calls method (its options map last in arguments); the answer arrives at requestAnswered().
    // A request still in flight is abandoned.
    void request(const QString &method, const QVariantList &arguments, const QString &tokenPrefix);
    void requestAnswered(uint response, const QVariantMap &results);
    void abandonRequest();
    void refuseAll(int status);

    QMap<quint32, QString> m_descriptions;
    QDBusConnection m_bus;
    QMap<quint32, Shortcut> m_shortcuts;
    Step m_step = Step::Idle;
    bool m_bindPending = false;
    bool m_portalMissing = false;
    QString m_sessionHandle;
    QPointer<PortalRequest> m_request;
    quint32 m_tokenCounter = 0;
    // Bumped by every restart, so answers to an abandoned attempt are ignored.
    quint32 m_generation = 0;
};
