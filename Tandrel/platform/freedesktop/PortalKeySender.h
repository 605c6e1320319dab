#pragma once

#include "platform/KeySender.h"

#include <QDBusConnection>
#include <QPointer>
#include <QString>

#include <memory>

class PortalRequest;

// The paste keystroke through the desktop portal's remote desktop keyboard
// (org.freedesktop.portal.RemoteDesktop), for desktops that offer no virtual keyboard. The portal
// asks the user once; its restore token, kept in the settings, lets later sessions start without
// asking. A session starts when access is first requested, or at once when a token is kept and
// direct pasting is on. Nothing here waits for the portal. Where the portal offers no keyboard,
// the fallback sender, if any, does the work.
class PortalKeySender : public KeySender
{
    Q_OBJECT
public:
    enum class State {
        Probing,   // asking whether the portal offers a keyboard
        Unoffered, // no portal, or one without a keyboard
        Idle,      // offered; nobody asked yet
        Starting,  // the session is being set up (the portal may be asking the user)
        Started,   // keystrokes go through
        Refused,   // the user said no
        Failed,    // the portal could not set the session up
        Closed,    // the desktop ended the session
    };

    explicit PortalKeySender(std::unique_ptr<KeySender> fallback = nullptr,
                             const QDBusConnection &bus = QDBusConnection::sessionBus(),
                             QObject *parent = nullptr);
    ~PortalKeySender() override;

    bool isTrusted() const override;
    void sendPaste(const std::optional<AppWindow> &target) override;
    QString unavailableReason() const override;
    void requestAccess() override;

    State state() const { return m_state; }

private slots:
    void sessionClosed();

private:
    void probed(bool keyboardOffered);
    void createSession();
    void selectDevices();
    void start();
    void started(const QVariantMap &results);
    // Calls method (its options map last in arguments); the answer arrives at requestAnswered().
    // A request still in flight is abandoned.
    void request(const QString &method, const QVariantList &arguments);
    void requestAnswered(uint response, const QVariantMap &results);
    void abandonRequest();
    void setState(State state);
    void keysym(int keysym, bool pressed);

    enum class Step { CreatingSession, SelectingDevices, StartingSession };

    // Used only while the portal is known to offer no keyboard.
    KeySender *fallback() const;

    std::unique_ptr<KeySender> m_fallback;
    QDBusConnection m_bus;
    State m_state = State::Probing;
    Step m_step = Step::CreatingSession;
    QString m_sessionHandle;
    QPointer<PortalRequest> m_request;
    quint32 m_tokenCounter = 0;
};
