#include "HistoryWriter.h"

#include <QLoggingCategory>
#include <QMutexLocker>

#include "AtomicFile.h"

Q_DECLARE_LOGGING_CATEGORY(lcStore)

HistoryWriter::HistoryWriter(QString path, Mode mode) : m_path(std::move(path)), m_mode(mode)
{
    // One thread: writes never overlap and run in the order they were started.
    m_thread.setMaxThreadCount(1);
}

HistoryWriter::~HistoryWriter()
{
    waitForDone();
}

void HistoryWriter::setMode(Mode mode)
{
    waitForDone();
    m_mode = mode;
}

bool HistoryWriter::write(QList<ClipItem> items)
{
    if (m_mode == Mode::immediate) {
        const bool written = writeFile(items);
        m_lastWriteFailed = !written;
        return written;
    }
    QMutexLocker lock(&m_mutex);
    // A list still waiting is replaced; the write that is already queued will take the new one.
    const bool queued = m_pending.has_value();
    m_pending = std::move(items);
    if (!queued)
        m_thread.start([this] { writePending(); });
    return !m_lastWriteFailed;
}

void HistoryWriter::waitForDone()
{
    m_thread.waitForDone();
}

void HistoryWriter::writePending()
{
    QList<ClipItem> items;
    {
        QMutexLocker lock(&m_mutex);
        items = std::move(*m_pending);
        m_pending.reset();
    }
    m_lastWriteFailed = !writeFile(items);
}

bool HistoryWriter::writeFile(const QList<ClipItem> &items)
{
    QByteArray bytes;
    bytes.reserve(m_lastSize + m_lastSize / 8 + 1024);
    bytes.append("{\"items\":[");
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            bytes.append(',');
        items.at(i).appendJson(bytes);
    }
    bytes.append("],\"version\":1}");
    QString error;
    if (!AtomicFile::write(m_path, bytes, &error)) {
        // The history stays in memory; the next write carries it.
        qCWarning(lcStore).noquote() << "history not saved to" << m_path << ":" << error;
        if (m_onWritten)
            m_onWritten(false, error);
        return false;
    }
    m_lastSize = bytes.size();
    if (m_onWritten)
        m_onWritten(true, QString());
    return true;
}
