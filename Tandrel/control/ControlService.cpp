/*
 * Answers the commands that arrive on the session bus by calling the history store, the popup and
 * the paster, and announces each change the store reports as a signal. Methods that take an id go
 * through entry(), which looks it up among the store's items and, on a miss, sends the error reply
 * itself, so they just return without acting. The object keeps references to the store, popup and
 * paster, which must outlive it.
 */
#include "control/ControlService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDateTime>
#include <QHash>
#include <QTimer>
#include <QUuid>

#include "HistoryStore.h"
#include "control/ControlNames.h"
#include "popup/PopupController.h"
#include "recorder/Paster.h"

ControlService::ControlService(HistoryStore &store, PopupController &popup, Paster &paster,
                               std::function<void()> onCaptureDisplay, QObject *parent)
    : QObject(parent), m_store(store), m_popup(popup), m_paster(paster),
      m_onCaptureDisplay(std::move(onCaptureDisplay))
{
    // Every change is announced, captures and the popup's own edits included.
    connect(&m_store, &HistoryStore::changed, this, &ControlService::HistoryChanged);
}

std::optional<QString> ControlService::registerOnSessionBus()
{
    qDBusRegisterMetaType<EntryList>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return bus.lastError().message();
    // The object goes up before the name, so a client that sees the name can already reach its
    // methods.
    if (!bus.registerObject(ControlNames::path, ControlNames::interface, this,
                            QDBusConnection::ExportScriptableSlots |
                                QDBusConnection::ExportScriptableSignals))
        return QStringLiteral("the object path %1 is taken").arg(ControlNames::path);
    // The instance lock already keeps a second instance away; the name is only ever ours.
    if (!bus.registerService(ControlNames::service))
        return bus.lastError().message();
    return std::nullopt;
}

QVariantMap ControlService::describe(const ClipItem &item, int position)
{
    QVariantMap entry{
        {QStringLiteral("id"), formatHistoryUuid(item.id)},
        {QStringLiteral("kind"), clipKindName(item.kind)},
        {QStringLiteral("preview"), item.preview()},
        {QStringLiteral("pinned"), item.pinned},
        {QStringLiteral("letter"), item.shortcutLetter.value_or(QString())},
        {QStringLiteral("position"), position},
        {QStringLiteral("createdAt"), formatHistoryDate(item.createdAt)},
        {QStringLiteral("lastUsedAt"), formatHistoryDate(item.lastUsedAt)},
    };
    // A missing key, not an empty value, tells that the pin time or the program is not known;
    // letter differs and is an empty string when unset.
    if (item.pinnedAt)
        entry.insert(QStringLiteral("pinnedAt"), formatHistoryDate(*item.pinnedAt));
    if (item.sourceApp)
        entry.insert(QStringLiteral("sourceApp"), *item.sourceApp);
    return entry;
}

void ControlService::Toggle()
{
    m_popup.toggle();
}

void ControlService::Show()
{
    m_popup.show();
}

void ControlService::Capture()
{
    if (m_onCaptureDisplay)
        m_onCaptureDisplay();
}

EntryList ControlService::List()
{
    EntryList entries;
    const QList<ClipItem> &items = m_store.items();
    entries.reserve(items.size());
    for (int i = 0; i < items.size(); ++i)
        entries.append(describe(items.at(i), i + 1));
    return entries;
}

EntryList ControlService::Search(const QString &query)
{
    // A match keeps its place in the full history, not among the matches: a lone hit on the
    // seventh item has position 7, so the number fits what List gives.
    QHash<QUuid, int> positions;
    const QList<ClipItem> &items = m_store.items();
    for (int i = 0; i < items.size(); ++i)
        positions.insert(items.at(i).id, i + 1);
    EntryList entries;
    for (const ClipItem &item : m_store.search(query))
        entries.append(describe(item, positions.value(item.id)));
    return entries;
}

void ControlService::Copy(const QString &id, bool paste)
{
    // entry() returns a copy, so item stays valid while touch() changes the store.
    const std::optional<ClipItem> item = entry(id);
    if (!item)
        return;
    m_paster.write(*item, m_store);
    if (paste)
        m_paster.sendPasteKeystroke(std::nullopt);
    // Chosen like a row of the popup: it moves to the top of the history.
    m_store.touch(item->id, QDateTime::currentDateTimeUtc());
}

void ControlService::Pin(const QString &id)
{
    setPinned(id, true);
}

void ControlService::Unpin(const QString &id)
{
    setPinned(id, false);
}

void ControlService::setPinned(const QString &id, bool pinned)
{
    const std::optional<ClipItem> item = entry(id);
    // The store call below is a toggle, so the current state is checked first: without this, Pin
    // on a pinned entry would unpin it. An entry already in the wanted state is left alone and the
    // call still succeeds.
    if (!item || item->pinned == pinned)
        return;
    m_store.togglePin(item->id, QDateTime::currentDateTimeUtc());
}

void ControlService::Delete(const QString &id)
{
    if (const std::optional<ClipItem> item = entry(id))
        m_store.remove(item->id);
}

void ControlService::ClearUnpinned()
{
    m_store.clearUnpinned();
}

void ControlService::Quit()
{
    // After the reply has gone out; quitting saves the history on the way.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

std::optional<ClipItem> ControlService::entry(const QString &id)
{
    const QUuid uuid = QUuid::fromString(id);
    // Text that is no UUID parses to the null one, which skips the search and counts as not found.
    if (!uuid.isNull()) {
        for (const ClipItem &item : m_store.items()) {
            if (item.id == uuid)
                return item;
        }
    }
    // An error reply needs a bus message to answer; a direct C++ call has none and gets just the
    // empty result.
    if (calledFromDBus())
        sendErrorReply(ControlNames::noSuchEntryError,
                       QStringLiteral("no entry with id \"%1\" in the history").arg(id));
    return std::nullopt;
}
