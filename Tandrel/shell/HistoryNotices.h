#pragma once

#include <QObject>
#include <QString>

class HistoryStore;
class Notifier;

// Tells the user what became of the history on disk: a save that failed (once, then not again
// until a save succeeds) and a history file that could not be read, with where it was kept.
class HistoryNotices : public QObject
{
    Q_OBJECT
public:
    HistoryNotices(HistoryStore &store, Notifier &notifier, QObject *parent = nullptr);

private:
    void saveFailed(const QString &reason);
    void fileSetAside(const QString &keptAt);

    HistoryStore &m_store;
    Notifier &m_notifier;
    bool m_failureTold = false;
};
