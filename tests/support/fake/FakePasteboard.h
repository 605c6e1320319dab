#pragma once

#include "platform/Pasteboard.h"

#include <QList>
#include <QMap>
#include <QMimeData>
#include <QPointer>

#include <memory>

// A clipboard held in memory. Jobs run synchronously against the current map.
class FakePasteboard : public Pasteboard
{
    Q_OBJECT
public:
    using Pasteboard::Pasteboard;

    qint64 changeCount() const override { return m_changeCount; }
    void read(std::function<void(PasteboardReader &reader)> job,
              std::function<void(bool complete)> done) override;
    void write(QMimeData *data) override;
    void clear() override;

    // Another program's copy: replaces the content, raises the count and emits changed().
    void setContent(const QMap<QString, QByteArray> &content);
    // Another program's content; empty after write() (our own data is in writtenData()).
    QMap<QString, QByteArray> content() const { return m_content; }

    // When set, done() arrives through the event loop instead of before read() returns.
    void setQueuedDone(bool queued) { m_queuedDone = queued; }
    // When set, every read completes with done(false), as after a timeout.
    void setFailReads(bool fail) { m_failReads = fail; }
    // Types still offered whose conversion the owner refuses: data() answers none at once.
    void setRefusedTypes(const QStringList &types) { m_refusedTypes = types; }

    // The last data handed to write(), or null after clear() or setContent().
    QMimeData *writtenData() const { return m_written.get(); }
    int writeCount() const { return m_writeCount; }
    int clearCount() const { return m_clearCount; }
    int readCount() const { return m_readCount; }
    // Types asked for through data(), in order, over all reads.
    QStringList requestedTypes() const { return m_requestedTypes; }

private:
    class Reader;

    QMap<QString, QByteArray> m_content;
    qint64 m_changeCount = 0;
    bool m_queuedDone = false;
    bool m_failReads = false;
    QStringList m_refusedTypes;
    std::unique_ptr<QMimeData> m_written;
    int m_writeCount = 0;
    int m_clearCount = 0;
    int m_readCount = 0;
    QStringList m_requestedTypes;
};
