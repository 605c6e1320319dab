/*
 * Each change to the set of wanted grabs leads to a fresh run of asynchronous portal calls: check
 * that the interface exists, create a session, bind the whole set, then turn Activated signals
 * into pressed(). Every stage is started by the answer to the one before it, and m_step tells
 * requestAnswered() which stage an answer belongs to. A failure on the way ends in refuseAll(),
 * which drops the session but keeps the grabs in m_shortcuts.
 */
#include "platform/wayland/PortalHotKeyBackend.h"

#include "platform/freedesktop/Portal.h"
#include "platform/freedesktop/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QKeySequence>
#include <QSet>
#include <QTimer>

namespace {

const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

} // namespace

PortalHotKeyBackend::PortalHotKeyBackend(const QMap<quint32, QString> &descriptions,
                                         const QDBusConnection &bus, QObject *parent)
    : HotKeyBackend(parent), m_descriptions(descriptions), m_bus(bus)
{
    // Qt D-Bus can only marshal these types once they are registered; BindShortcuts sends the list
    // and its answer is cast back to it.
    qDBusRegisterMetaType<Portal::Shortcut>();
    qDBusRegisterMetaType<QList<Portal::Shortcut>>();
    // Connected once for the object's lifetime, not once per session, so activated() has to
    // compare the session handle itself.
    m_bus.connect(Portal::service(), Portal::path(), shortcutsInterface,
                  QStringLiteral("Activated"), this, SLOT(activated(QDBusMessage)));
}

PortalHotKeyBackend::~PortalHotKeyBackend()
{
    closeSession();
}

// Modifiers come first in a fixed order, then the key: Meta+Shift+C gives "SHIFT+LOGO+c". Digits
// and letters can go through QChar because Qt's codes for them are their ASCII values, and F5 is
// found as Key_F5 - Key_F1 + 1 = 5.
QString PortalHotKeyBackend::trigger(int key, Qt::KeyboardModifiers modifiers)
{
    QString name;
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        name = QChar(key).toLower();
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        name = QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    else
        name = QKeySequence(key).toString(QKeySequence::PortableText);
    if (name.isEmpty())
        return {};
    QStringList parts;
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    parts << name;
    return parts.join(QLatin1Char('+'));
}

// A return of 0 only means the grab was queued; the portal's verdict comes later through
// refused(). Grabbing an id again replaces its key.
int PortalHotKeyBackend::grab(quint32 id, int key, Qt::KeyboardModifiers modifiers)
{
    if (m_portalMissing)
        return NoPortal;
    m_shortcuts.insert(id, {key, modifiers});
    scheduleBind();
    return 0;
}

void PortalHotKeyBackend::ungrab(quint32 id)
{
    // An id that was not held leaves the set unchanged, so the running session is left alone.
    if (m_shortcuts.remove(id) > 0)
        scheduleBind();
}

void PortalHotKeyBackend::scheduleBind()
{
    if (m_bindPending)
        return;
    m_bindPending = true;
    // The zero timer fires once control is back in the event loop, so grabbing ids 1 and 2 in a
    // row costs one start(), not two.
    QTimer::singleShot(0, this, [this] {
        // Cleared before start(), so a change made from then on schedules another run.
        m_bindPending = false;
        start();
    });
}

void PortalHotKeyBackend::start()
{
    // Must precede the new probe: a probe sent under generation 3 that answers when the counter is
    // at 4 is dropped in the lambda below.
    ++m_generation;
    closeSession();
    if (m_shortcuts.isEmpty()) {
        m_step = Step::Idle;
        return;
    }
    m_step = Step::Probing;
    QDBusMessage get = QDBusMessage::createMethodCall(
        Portal::service(), Portal::path(), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    // Only the success of this read matters; the version itself is not looked at.
    get << shortcutsInterface << QStringLiteral("version");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    const quint32 generation = m_generation;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == m_generation)
            probed(!watcher->isError());
    });
}

void PortalHotKeyBackend::probed(bool present)
{
    if (!present) {
        // Never reset, so later calls of grab() return NoPortal without asking the bus again.
        m_portalMissing = true;
        refuseAll(NoPortal);
        return;
    }
    createSession();
}

void PortalHotKeyBackend::createSession()
{
    m_step = Step::CreatingSession;
    QVariantMap options;
    // The counter is shared by all tokens and never restarts, so none repeats within this object:
    // the first run uses tandrel_session_1, tandrel_create_2 and tandrel_bind_3.
    options.insert(QStringLiteral("session_handle_token"),
                   QStringLiteral("tandrel_session_%1").arg(++m_tokenCounter));
    request(QStringLiteral("CreateSession"), {options}, QStringLiteral("tandrel_create"));
}

void PortalHotKeyBackend::bindShortcuts(const QString &sessionHandle)
{
    m_step = Step::Binding;
    // Kept for activated(), which matches signals against it, and for closeSession().
    m_sessionHandle = sessionHandle;
    QList<Portal::Shortcut> shortcuts;
    for (auto it = m_shortcuts.cbegin(); it != m_shortcuts.cend(); ++it) {
        QVariantMap options;
        options.insert(
            QStringLiteral("description"),
            m_descriptions.value(it.key(), QStringLiteral("Tandrel hot key %1").arg(it.key())));
        const QString preferred = trigger(it->key, it->modifiers);
        if (!preferred.isEmpty())
            options.insert(QStringLiteral("preferred_trigger"), preferred);
        // The id travels as decimal text; requestAnswered() and activated() rely on the same form
        // to find the grab again.
        shortcuts.append({QString::number(it.key()), options});
    }
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(sessionHandle)), QVariant::fromValue(shortcuts),
             QString(), QVariantMap()},
            QStringLiteral("tandrel_bind"));
}

void PortalHotKeyBackend::request(const QString &method, const QVariantList &arguments,
                                  const QString &tokenPrefix)
{
    // At most one request is tracked, so an answer to an older one cannot be taken for the current
    // step's.
    abandonRequest();
    m_request =
        PortalRequest::call(m_bus, shortcutsInterface, method, arguments,
                            QStringLiteral("%1_%2").arg(tokenPrefix).arg(++m_tokenCounter), this);
    connect(m_request, &PortalRequest::answered, this, &PortalHotKeyBackend::requestAnswered);
    connect(m_request, &PortalRequest::failed, this, [this] { refuseAll(NoPortal); });
}

void PortalHotKeyBackend::abandonRequest()
{
    if (m_request)
        m_request->abandon();
    m_request = nullptr;
}

void PortalHotKeyBackend::requestAnswered(uint response, const QVariantMap &results)
{
    // 0 is the portal's success code; other codes are passed on unchanged as the status of
    // refused().
    if (response != 0) {
        refuseAll(int(response));
        return;
    }
    if (m_step == Step::CreatingSession) {
        bindShortcuts(Portal::objectPath(results.value(QStringLiteral("session_handle"))));
        return;
    }
    if (m_step != Step::Binding)
        return;
    m_step = Step::Bound;
    QSet<QString> bound;
    const QList<Portal::Shortcut> shortcuts =
        qdbus_cast<QList<Portal::Shortcut>>(results.value(QStringLiteral("shortcuts")));
    for (const Portal::Shortcut &s : shortcuts)
        bound.insert(s.id);
    // A partial binding still counts as bound. If ids 1 and 2 were asked for and the answer lists
    // only "1", id 2 is refused with NotAssigned while 1 keeps working.
    for (auto it = m_shortcuts.cbegin(); it != m_shortcuts.cend(); ++it) {
        if (!bound.contains(QString::number(it.key())))
            emit refused(it.key(), NotAssigned);
    }
}

void PortalHotKeyBackend::activated(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (m_step != Step::Bound || arguments.size() < 2 ||
        Portal::objectPath(arguments.at(0)) != m_sessionHandle)
        return;
    bool ok = false;
    const quint32 id = arguments.at(1).toString().toUInt(&ok);
    // An id that was just ungrabbed can still be bound in the portal until the scheduled rebind
    // runs; the lookup keeps it from being reported.
    if (ok && m_shortcuts.contains(id))
        emit pressed(id);
}

void PortalHotKeyBackend::closeSession()
{
    // Comes before the early return because a request can be in flight while there is no session
    // handle yet, as during CreateSession.
    abandonRequest();
    if (m_sessionHandle.isEmpty())
        return;
    // The reply is not waited for, which lets the destructor use this too.
    m_bus.asyncCall(QDBusMessage::createMethodCall(Portal::service(), m_sessionHandle,
                                                   QStringLiteral("org.freedesktop.portal.Session"),
                                                   QStringLiteral("Close")));
    m_sessionHandle.clear();
}

void PortalHotKeyBackend::refuseAll(int status)
{
    // The state is reset and the session closed before the first signal goes out, so receivers of
    // refused() find the backend idle.
    m_step = Step::Idle;
    closeSession();
    for (auto it = m_shortcuts.cbegin(); it != m_shortcuts.cend(); ++it)
        emit refused(it.key(), status);
}
