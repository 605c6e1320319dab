/*
 * Turns the store's failure signals into notifications, with one flag that silences repeated save
 * failures. The connections are made in the constructor, so a signal the store emits before this
 * object exists is missed.
 */
#include "shell/HistoryNotices.h"

#include "HistoryStore.h"
#include "platform/Notifier.h"

HistoryNotices::HistoryNotices(HistoryStore &store, Notifier &notifier, QObject *parent)
    : QObject(parent), m_store(store), m_notifier(notifier)
{
    connect(&store, &HistoryStore::saveFailed, this, &HistoryNotices::saveFailed);
    // Rearms the notice: two failures, a success and another failure give two notices in all.
    connect(&store, &HistoryStore::saveSucceeded, this, [this] { m_failureTold = false; });
    connect(&store, &HistoryStore::unreadableFileSetAside, this, &HistoryNotices::fileSetAside);
}

void HistoryNotices::saveFailed(const QString &reason)
{
    // A full disk fails every save after the first: one notice until it is over.
    if (m_failureTold)
        return;
    m_failureTold = true;
    // Both values go into one arg() call, so a "%2" inside the path is not taken for a
    // placeholder.
    m_notifier.notify(QStringLiteral("Clipboard history not saved"),
                      QStringLiteral("%1 could not be written: %2. The history is kept in "
                                     "memory and saved again with the next change.")
                          .arg(m_store.historyFilePath(), reason));
}

void HistoryNotices::fileSetAside(const QString &keptAt)
{
    m_notifier.notify(QStringLiteral("Clipboard history could not be read"),
                      QStringLiteral("The unreadable file is kept as %1; Tandrel starts a new "
                                     "history.")
                          .arg(keptAt));
}
