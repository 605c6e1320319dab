#include "X11Pasteboard.h"

#include "X11ClipboardReader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

X11Pasteboard::X11Pasteboard(const QByteArray &displayName, QObject *parent)
    : Pasteboard(parent), m_reader(std::make_unique<X11ClipboardReader>(
                              displayName.isEmpty() ? qgetenv("DISPLAY") : displayName))
{
    // One thread keeps the jobs in submission order and the reader single-threaded.
    m_readQueue.setMaxThreadCount(1);
    m_readQueue.setObjectName(QStringLiteral("tandrel.clipboard-read"));
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this,
            [this](QClipboard::Mode mode) {
                // Our own writes are counted where they happen. Qt announces them again, at once
                // and once more when the X server's notice arrives; a second count would make the
                // watcher read our own write as someone else's copy.
                if (mode != QClipboard::Clipboard || m_writing ||
                    QGuiApplication::clipboard()->ownsClipboard())
                    return;
                noteChange();
            });
}

X11Pasteboard::~X11Pasteboard()
{
    m_readQueue.waitForDone();
}

void X11Pasteboard::noteChange()
{
    ++m_changeCount;
    // clear() followed by write() is one change for the listeners: they see the final count once.
    if (m_changeSignalPending)
        return;
    m_changeSignalPending = true;
    QTimer::singleShot(0, this, [this] {
        m_changeSignalPending = false;
        emit changed();
    });
}

void X11Pasteboard::read(std::function<void(PasteboardReader &reader)> job,
                         std::function<void(bool complete)> done)
{
    const qint64 startCount = m_changeCount;
    X11ClipboardReader *reader = m_reader.get();
    m_readQueue.start([this, reader, startCount, job = std::move(job), done = std::move(done)] {
        reader->beginJob();
        job(*reader);
        const bool sameOwner = reader->endJob();
        QMetaObject::invokeMethod(
            this,
            [this, startCount, sameOwner, done] {
                // A notice that arrived while the job ran means its reads may mix two owners.
                const bool complete = sameOwner && m_changeCount == startCount;
                if (done)
                    done(complete);
            },
            Qt::QueuedConnection);
    });
}

void X11Pasteboard::write(QMimeData *data)
{
    m_writing = true;
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    m_writing = false;
    noteChange();
}

void X11Pasteboard::clear()
{
    m_writing = true;
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    m_writing = false;
    noteChange();
}
