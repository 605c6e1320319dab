/*
 * Sends the paste keystroke through a remote desktop session of the portal, driven by a state
 * machine that never blocks. The constructor asks which devices are offered; later
 * createSession(), selectDevices() and start() run in turn, the last two each sent from the answer
 * to the step before, with m_step telling requestAnswered() which answer has come. m_state decides
 * what isTrusted() and unavailableReason() say, and a change of it emits availabilityChanged(). In
 * Unoffered the calls go to the fallback sender if there is one; the portal's own keystrokes go
 * out only in Started.
 */
#include "platform/freedesktop/PortalKeySender.h"

#include "platform/freedesktop/Portal.h"
#include "platform/freedesktop/PortalRequest.h"
#include "shell/Settings.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace {

const QString remoteDesktopInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// The portal's device types and persist modes.
constexpr uint keyboardDevice = 1;
constexpr uint persistUntilRevoked = 2;

} // namespace

PortalKeySender::PortalKeySender(std::unique_ptr<KeySender> fallback, const QDBusConnection &bus,
                                 QObject *parent)
    : KeySender(parent), m_fallback(std::move(fallback)), m_bus(bus)
{
    // Forwarded from the start, although fallback() hides m_fallback until Unoffered, so that
    // later changes in its answer reach the listeners of this object.
    if (m_fallback)
        connect(m_fallback.get(), &KeySender::availabilityChanged, this,
                &KeySender::availabilityChanged);
    QDBusMessage get = QDBusMessage::createMethodCall(
        Portal::service(), Portal::path(), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << remoteDesktopInterface << QStringLiteral("AvailableDeviceTypes");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        // The device types are a bit mask: 3 & 1 is 1 and counts as offered, 2 & 1 is 0 and does
        // not. An error, such as no portal on the bus, counts as not offered.
        probed(!reply.isError() && (reply.value().variant().toUInt() & keyboardDevice) != 0);
    });
}

PortalKeySender::~PortalKeySender()
{
    abandonRequest();
    if (!m_sessionHandle.isEmpty())
        m_bus.asyncCall(QDBusMessage::createMethodCall(Portal::service(), m_sessionHandle,
                                                       sessionInterface, QStringLiteral("Close")));
}

KeySender *PortalKeySender::fallback() const
{
    // Null in the other states, so callers follow the portal's own path while it is still being
    // probed, even if a fallback exists.
    return m_state == State::Unoffered ? m_fallback.get() : nullptr;
}

bool PortalKeySender::isTrusted() const
{
    if (const KeySender *other = fallback())
        return other->isTrusted();
    return m_state == State::Started;
}

QString PortalKeySender::unavailableReason() const
{
    if (const KeySender *other = fallback())
        return other->unavailableReason();
    const QString onClipboard =
        QStringLiteral(" The chosen entry is put on the clipboard for you to paste.");
    switch (m_state) {
    case State::Unoffered:
        return QStringLiteral("This desktop lets no program send keystrokes to others (it offers "
                              "neither a virtual keyboard nor the remote desktop portal), so "
                              "Tandrel cannot paste for you.") +
               onClipboard;
    case State::Refused:
        return QStringLiteral("You did not allow Tandrel to send keystrokes when the desktop "
                              "asked, so it cannot paste for you.") +
               onClipboard + QStringLiteral(" Restart Tandrel to be asked again.");
    case State::Failed:
        return QStringLiteral("The desktop could not give Tandrel a keyboard to send keystrokes "
                              "with, so it cannot paste for you.") +
               onClipboard;
    case State::Closed:
        return QStringLiteral("The desktop took back Tandrel's right to send keystrokes, so it "
                              "cannot paste for you.") +
               onClipboard + QStringLiteral(" Restart Tandrel to be asked again.");
    case State::Probing:
    case State::Idle:
    case State::Starting:
    case State::Started:
        break;
    }
    return {};
}

// Starts a session only from Idle, so repeated calls cannot open a second one, and after Refused,
// Failed or Closed this object does not ask again.
void PortalKeySender::requestAccess()
{
    if (KeySender *other = fallback())
        other->requestAccess();
    else if (m_state == State::Idle)
        createSession();
}

void PortalKeySender::probed(bool keyboardOffered)
{
    if (!keyboardOffered) {
        setState(State::Unoffered);
        return;
    }
    setState(State::Idle);
    // With a kept token the portal lets us in without asking, so there is no dialog at start-up
    // and the first paste already goes through.
    if (Settings::pasteDirectly() && !Settings::keyboardRestoreToken().isEmpty())
        createSession();
}

void PortalKeySender::createSession()
{
    setState(State::Starting);
    m_step = Step::CreatingSession;
    QVariantMap options;
    // The counter also feeds the request tokens, so numbers are not reused between them: the first
    // session is tandrel_keyboard_1, its CreateSession request tandrel_keyboard_request_2 and its
    // SelectDevices request tandrel_keyboard_request_3.
    options.insert(QStringLiteral("session_handle_token"),
                   QStringLiteral("tandrel_keyboard_%1").arg(++m_tokenCounter));
    request(QStringLiteral("CreateSession"), {options});
}

void PortalKeySender::selectDevices()
{
    m_step = Step::SelectingDevices;
    QVariantMap options;
    options.insert(QStringLiteral("types"), keyboardDevice);
    options.insert(QStringLiteral("persist_mode"), persistUntilRevoked);
    const QString token = Settings::keyboardRestoreToken();
    if (!token.isEmpty())
        options.insert(QStringLiteral("restore_token"), token);
    request(QStringLiteral("SelectDevices"),
            {QVariant::fromValue(QDBusObjectPath(m_sessionHandle)), options});
}

void PortalKeySender::start()
{
    m_step = Step::StartingSession;
    // The empty string is the parent window, so the portal's dialog is tied to none of ours. The
    // options map can be empty because PortalRequest::call() adds the handle_token itself.
    request(QStringLiteral("Start"),
            {QVariant::fromValue(QDBusObjectPath(m_sessionHandle)), QString(), QVariantMap()});
}

void PortalKeySender::started(const QVariantMap &results)
{
    // A successful answer can still grant no keyboard, and a missing devices entry converts to 0
    // and counts the same. Both are treated as a refusal, and the kept token is dropped.
    if ((results.value(QStringLiteral("devices")).toUInt() & keyboardDevice) == 0) {
        Settings::setKeyboardRestoreToken({});
        setState(State::Refused);
        return;
    }
    // A token is good for one start; the portal hands out the next one with each.
    const QString token = results.value(QStringLiteral("restore_token")).toString();
    if (!token.isEmpty())
        Settings::setKeyboardRestoreToken(token);
    setState(State::Started);
}

void PortalKeySender::request(const QString &method, const QVariantList &arguments)
{
    // One request at a time: dropping the old one keeps its late answer from being taken for the
    // current step.
    abandonRequest();
    m_request = PortalRequest::call(
        m_bus, remoteDesktopInterface, method, arguments,
        QStringLiteral("tandrel_keyboard_request_%1").arg(++m_tokenCounter), this);
    connect(m_request, &PortalRequest::answered, this, &PortalKeySender::requestAnswered);
    connect(m_request, &PortalRequest::failed, this, [this] { setState(State::Failed); });
}

void PortalKeySender::abandonRequest()
{
    // The pointer may still refer to a request that has just answered, since that one is deleted
    // later from the event loop; abandon() then only cuts its signal connections.
    if (m_request)
        m_request->abandon();
    m_request = nullptr;
}

void PortalKeySender::requestAnswered(uint response, const QVariantMap &results)
{
    if (m_state != State::Starting)
        return;
    if (response != 0) {
        // The kept token did not let us in; the next start asks afresh.
        Settings::setKeyboardRestoreToken({});
        // The portal's response 1 means the user cancelled; other non-zero values mean the request
        // ended in some other way, so 2 gives Failed.
        setState(response == 1 ? State::Refused : State::Failed);
        return;
    }
    switch (m_step) {
    case Step::CreatingSession:
        m_sessionHandle = Portal::objectPath(results.value(QStringLiteral("session_handle")));
        // Subscribed before the next step, so a session that ends during set-up is noticed too.
        m_bus.connect(Portal::service(), m_sessionHandle, sessionInterface,
                      QStringLiteral("Closed"), this, SLOT(sessionClosed()));
        selectDevices();
        break;
    case Step::SelectingDevices:
        start();
        break;
    case Step::StartingSession:
        started(results);
        break;
    }
}

void PortalKeySender::sessionClosed()
{
    // Needs the handle to name the same subscription, so it comes before clear(). The empty handle
    // also keeps the destructor from closing a session that is gone.
    m_bus.disconnect(Portal::service(), m_sessionHandle, sessionInterface, QStringLiteral("Closed"),
                     this, SLOT(sessionClosed()));
    m_sessionHandle.clear();
    abandonRequest();
    // Most often the user ended it in the desktop's own controls; a kept token would reopen it
    // at the next start against that wish.
    Settings::setKeyboardRestoreToken({});
    setState(State::Closed);
}

void PortalKeySender::setState(State state)
{
    // Listeners hear of real changes only. m_state is set before the signal, so a slot that calls
    // isTrusted() gets the new answer.
    if (state == m_state)
        return;
    m_state = state;
    emit availabilityChanged();
}

void PortalKeySender::keysym(int keysym, bool pressed)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(Portal::service(), Portal::path(), remoteDesktopInterface,
                                       QStringLiteral("NotifyKeyboardKeysym"));
    call << QVariant::fromValue(QDBusObjectPath(m_sessionHandle)) << QVariantMap() << keysym
         << uint(pressed ? 1 : 0);
    // The calls leave in order on one connection, and nobody waits for their replies.
    m_bus.send(call);
}

void PortalKeySender::sendPaste(const std::optional<AppWindow> &target)
{
    if (KeySender *other = fallback()) {
        other->sendPaste(target);
        return;
    }
    if (!isTrusted())
        return;
    const bool terminal = target && isTerminalWindowClass(target->windowClass, target->instance);
    // Modifiers go down before v and come up after it in reverse order; each press needs its
    // release, or the key would stay held for the desktop. Without a target, plain Ctrl+V is sent.
    keysym(XKB_KEY_Control_L, true);
    if (terminal)
        keysym(XKB_KEY_Shift_L, true);
    keysym(XKB_KEY_v, true);
    keysym(XKB_KEY_v, false);
    if (terminal)
        keysym(XKB_KEY_Shift_L, false);
    keysym(XKB_KEY_Control_L, false);
}
