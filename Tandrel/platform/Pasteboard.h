#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <any>
#include <functional>
#include <optional>

class QMimeData;

// One owner's offer, as a read job sees it. Used only on the backend's reader thread, inside the
// job, and only for the ownership the job was started for: once another owner has taken the
// clipboard (or the read's deadline has passed) every call answers none / an empty list at once.
class PasteboardReader
{
public:
    virtual ~PasteboardReader() = default;
    // The owner's targets, meta-targets such as TARGETS left out, each once, in the owner's
    // order; a hostile owner's list is cut to a sane length.
    virtual QStringList types() = 0;
    // The value of type, never more than maxBytes bytes: a longer value comes back cut to
    // maxBytes (callers that must tell ask for one byte more than they accept). None when the
    // owner refuses the target or does not answer.
    virtual std::optional<QByteArray> data(const QString &type, qsizetype maxBytes) = 0;
};

// One owner change of the clipboard, as the reader thread handled it.
struct PasteboardChange
{
    // 1, 2, 3...: every owner change has its own count, handed out in the order of the changes.
    qint64 changeCount = 0;
    // The change is exactly this process's write() or clear() (recognised by the ownership it
    // created, not by "this process owns the clipboard"); it is never read.
    bool ownWrite = false;
    // The job ran to its end against this change's owner alone: every answer it used came
    // before any newer owner's notice. False when the owner was replaced first, stopped
    // answering past the read's deadline, or there was nothing to read (no owner).
    bool complete = false;
    // What the read job returned; empty unless complete.
    std::any result;
};

// Read changes waiting on the GUI thread for the watcher. The watcher asks for counts in
// ascending order, so a change older than the one asked for is never asked for again.
class PendingChanges
{
public:
    void add(const PasteboardChange &change) { m_changes.insert(change.changeCount, change); }
    qsizetype size() const { return m_changes.size(); }

    std::optional<PasteboardChange> take(qint64 changeCount)
    {
        while (!m_changes.isEmpty() && m_changes.firstKey() < changeCount)
            m_changes.erase(m_changes.begin());
        const auto it = m_changes.find(changeCount);
        if (it == m_changes.end())
            return std::nullopt;
        PasteboardChange change = *it;
        m_changes.erase(it);
        return change;
    }

private:
    QMap<qint64, PasteboardChange> m_changes;
};

// The system clipboard (the X11 CLIPBOARD selection, or a Wayland data-control selection).
// Lives on the GUI thread; its reading happens elsewhere. Every backend guarantees:
// - One reader thread with a connection of its own hears the owner changes itself, in the
//   order they happen, and starts reading a new owner at once, without waiting for the GUI.
// - Each owner change gets its own change count and is read on its own; the job's types and
//   data all come from that one ownership. A newer owner abandons the read in flight at once
//   (the change is delivered incomplete), so a frozen owner never delays the next copy.
// - A read waits for a slow owner (a program encoding a large image on request) up to a
//   generous bound for the whole read (the X11 backend: 30 s; nothing waits for it meanwhile);
//   reads are bounded in bytes (PasteboardReader::data) and in targets.
// - Every change seen is delivered through takeChange(), in change-count order, exactly once.
// - The backend's own write() / clear() is recognised exactly and delivered as ownWrite.
// - Destroying the pasteboard never waits for a read in flight.
class Pasteboard : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // What to read from each owner; runs on the reader thread. Set once, before changes matter
    // (changes seen before a job is set are delivered incomplete).
    using ReadJob = std::function<std::any(PasteboardReader &reader)>;
    virtual void setReadJob(ReadJob job) = 0;

    // The count of the newest owner change seen so far (0 before the first).
    virtual qint64 changeCount() const = 0;

    // The change with this count once its read has ended; none while it is still being read,
    // and for a count not seen yet or already taken. Taking a change drops any older change
    // still held, so content present before a listener started costs nothing.
    virtual std::optional<PasteboardChange> takeChange(qint64 changeCount) = 0;

    // Replaces the clipboard's content with data (ownership passes to the clipboard).
    virtual void write(QMimeData *data) = 0;
    virtual void clear() = 0;

signals:
    // A change was seen (changeCount() has been raised) or a change's read has ended.
    void changed();
};
