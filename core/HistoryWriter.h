#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <optional>

#include "ClipItem.h"

// Writes the history file from successive lists of entries, each replacing the file whole
// (AtomicFile). In the background, writes run one at a time on a thread of their own, in the
// order handed over; a list that arrives while another is being written replaces any list still
// waiting, so the file may skip intermediate lists but always ends at the newest.
class HistoryWriter
{
public:
    enum class Mode { immediate, background };

    HistoryWriter(QString path, Mode mode);
    // Waits for the last write.
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter &) = delete;
    HistoryWriter &operator=(const HistoryWriter &) = delete;

    Mode mode() const { return m_mode; }
    // Only while nothing is waiting or being written.
    void setMode(Mode mode);
    // Entries are values sharing their strings, so the list may be changed right after. A failed
    // write logs its reason (tandrel.store) from the thread that made it. Immediately: false when
    // this list was not written. In the background this list's outcome is not known yet: false
    // when the last write that finished failed, so the file is known to lag behind memory.
    bool write(QList<ClipItem> items);
    // Returns once every list handed over so far is on disk or has failed.
    void waitForDone();
    // Called with each write's outcome (the reason when it failed), from the thread that wrote;
    // set it before the first write.
    void setOnWritten(std::function<void(bool written, const QString &error)> onWritten)
    {
        m_onWritten = std::move(onWritten);
    }

private:
    void writePending();
    bool writeFile(const QList<ClipItem> &items);

    std::function<void(bool, const QString &)> m_onWritten;

    const QString m_path;
    Mode m_mode;
    QThreadPool m_thread;
    QMutex m_mutex;
    std::atomic<bool> m_lastWriteFailed = false;
    // The newest list not yet taken by a write; guarded by m_mutex.
    std::optional<QList<ClipItem>> m_pending;

    // Used by one write at a time only.
    qsizetype m_lastSize = 0;
};
