/*
 * Plays a clipboard in memory: a write, a clear or an outside copy raises m_changeCount, stores a
 * PasteboardChange with that number and emits changed(), so that takeChange() can hand it out.
 * Only setContent() runs the read job, within the call itself; queued reads merely delay when the
 * result can be taken.
 */
#include "fake/FakePasteboard.h"

#include <QTimer>

class FakePasteboard::Reader : public PasteboardReader
{
public:
    Reader(const QMap<QString, QByteArray> &content, const QStringList &refused,
           QStringList &requested)
        : m_content(content), m_refused(refused), m_requested(requested)
    {
    }
    QStringList types() override { return m_content.keys(); }
    std::optional<QByteArray> data(const QString &type, qsizetype maxBytes) override
    {
        // Logged before the checks, so refused and absent types show up in requestedTypes() too.
        m_requested.append(type);
        if (m_refused.contains(type))
            return std::nullopt;
        const auto it = m_content.constFind(type);
        if (it == m_content.constEnd())
            return std::nullopt;
        return it->left(maxBytes);
    }

private:
    const QMap<QString, QByteArray> &m_content;
    const QStringList &m_refused;
    QStringList &m_requested;
};

std::optional<PasteboardChange> FakePasteboard::takeChange(qint64 changeCount)
{
    return m_changes.take(changeCount);
}

void FakePasteboard::deliver(const PasteboardChange &change)
{
    if (!m_queuedReads) {
        m_changes.add(change);
        emit changed();
        return;
    }
    // Seen now, read later.
    emit changed();
    // The change is captured by value, so a later setContent() cannot alter it; with this as
    // context, the timer does not fire once the object is gone.
    QTimer::singleShot(0, this, [this, change] {
        m_changes.add(change);
        emit changed();
    });
}

void FakePasteboard::write(QMimeData *data)
{
    // Takes ownership of data and deletes what an earlier write() left.
    m_written.reset(data);
    m_content.clear();
    ++m_writeCount;
    PasteboardChange change;
    change.changeCount = ++m_changeCount;
    change.ownWrite = true;
    m_changes.add(change);
    emit changed();
}

void FakePasteboard::clear()
{
    m_written.reset();
    m_content.clear();
    ++m_clearCount;
    PasteboardChange change;
    change.changeCount = ++m_changeCount;
    change.ownWrite = true;
    m_changes.add(change);
    emit changed();
}

void FakePasteboard::setContent(const QMap<QString, QByteArray> &content)
{
    m_written.reset();
    m_content = content;
    PasteboardChange change;
    change.changeCount = ++m_changeCount;
    // A failed read is counted but neither runs the job nor sets complete.
    if (m_job && !m_failReads) {
        ++m_readCount;
        Reader reader(m_content, m_refusedTypes, m_requestedTypes);
        change.result = m_job(reader);
        change.complete = true;
    } else if (m_failReads) {
        ++m_readCount;
    }
    deliver(change);
}
