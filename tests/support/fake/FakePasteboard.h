#pragma once

#include "platform/Pasteboard.h"

#include <QList>
#include <QMap>
#include <QMimeData>

#include <memory>

// A clipboard held in memory. Each change is read at once against its own content, like a
// backend's reader thread would, and is delivered in order through takeChange().
class FakePasteboard : public Pasteboard
{
    Q_OBJECT
public:
    using Pasteboard::Pasteboard;

    void setReadJob(ReadJob job) override { m_job = std::move(job); }
    qint64 changeCount() const override { return m_changeCount; }
    std::optional<PasteboardChange> takeChange(qint64 changeCount) override;
    void write(QMimeData *data) override;
    void clear() override;

    // Another program's copy: replaces the content, raises the count, reads it and emits
    // changed().
    void setContent(const QMap<QString, QByteArray> &content);
    // Another program's content; empty after write() (our own data is in writtenData()).
    QMap<QString, QByteArray> content() const { return m_content; }

    // When set, a change's read ends through the event loop instead of within setContent().
    void setQueuedReads(bool queued) { m_queuedReads = queued; }
    // When set, every read ends incomplete, as when the owner stopped answering.
    void setFailReads(bool fail) { m_failReads = fail; }
    // Types still offered whose conversion the owner refuses: data() answers none at once.
    void setRefusedTypes(const QStringList &types) { m_refusedTypes = types; }

    // The last data handed to write(), or null after clear() or setContent().
    QMimeData *writtenData() const { return m_written.get(); }
    int writeCount() const { return m_writeCount; }
    int clearCount() const { return m_clearCount; }
    // How many changes were read (our own writes are never read).
    int readCount() const { return m_readCount; }
    // Types asked for through data(), in order, over all reads.
    QStringList requestedTypes() const { return m_requestedTypes; }
    // Changes read or skipped but not taken yet.
    int heldChanges() const { return int(m_changes.size()); }

private:
    class Reader;

    void deliver(const PasteboardChange &change);

    ReadJob m_job;
    QMap<QString, QByteArray> m_content;
    qint64 m_changeCount = 0;
    bool m_queuedReads = false;
    bool m_failReads = false;
    QStringList m_refusedTypes;
    std::unique_ptr<QMimeData> m_written;
    int m_writeCount = 0;
    int m_clearCount = 0;
    int m_readCount = 0;
    QStringList m_requestedTypes;
    PendingChanges m_changes;
};
