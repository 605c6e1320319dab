#include "fake/FakePasteboard.h"

#include <QTimer>

class FakePasteboard::Reader : public PasteboardReader
{
public:
    Reader(const QMap<QString, QByteArray> &content, const QMimeData *written,
           const QStringList &refused, QStringList &requested)
        : m_content(content), m_written(written), m_refused(refused), m_requested(requested)
    {
    }
    QStringList types() override { return m_written ? m_written->formats() : m_content.keys(); }
    std::optional<QByteArray> data(const QString &type) override
    {
        m_requested.append(type);
        if (m_refused.contains(type))
            return std::nullopt;
        // Our own write is read through the mime data so lazily provided formats stay lazy.
        if (m_written) {
            if (!m_written->hasFormat(type))
                return std::nullopt;
            return m_written->data(type);
        }
        const auto it = m_content.constFind(type);
        if (it == m_content.constEnd())
            return std::nullopt;
        return *it;
    }

private:
    const QMap<QString, QByteArray> &m_content;
    const QMimeData *m_written;
    const QStringList &m_refused;
    QStringList &m_requested;
};

void FakePasteboard::read(std::function<void(PasteboardReader &reader)> job,
                          std::function<void(bool complete)> done)
{
    ++m_readCount;
    const bool complete = !m_failReads;
    if (complete) {
        Reader reader(m_content, m_written.get(), m_refusedTypes, m_requestedTypes);
        job(reader);
    }
    if (!done)
        return;
    if (m_queuedDone)
        QTimer::singleShot(0, this, [done, complete] { done(complete); });
    else
        done(complete);
}

void FakePasteboard::write(QMimeData *data)
{
    m_written.reset(data);
    m_content.clear();
    ++m_writeCount;
    ++m_changeCount;
    emit changed();
}

void FakePasteboard::clear()
{
    m_written.reset();
    m_content.clear();
    ++m_clearCount;
    ++m_changeCount;
    emit changed();
}

void FakePasteboard::setContent(const QMap<QString, QByteArray> &content)
{
    m_written.reset();
    m_content = content;
    ++m_changeCount;
    emit changed();
}
