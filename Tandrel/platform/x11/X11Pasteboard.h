#pragma once

#include "platform/Pasteboard.h"

#include <QThreadPool>

#include <memory>

class X11ClipboardReader;

// The CLIPBOARD selection. Change notices come from Qt (XFixes); reads of other programs' data
// run on a worker thread with a connection of their own, never on the GUI thread.
class X11Pasteboard : public Pasteboard
{
    Q_OBJECT
public:
    // displayName: the X display to read from; empty means $DISPLAY.
    explicit X11Pasteboard(const QByteArray &displayName = {}, QObject *parent = nullptr);
    ~X11Pasteboard() override;

    qint64 changeCount() const override { return m_changeCount; }
    void read(std::function<void(PasteboardReader &reader)> job,
              std::function<void(bool complete)> done) override;
    void write(QMimeData *data) override;
    void clear() override;

private:
    void noteChange();

    qint64 m_changeCount = 0;
    bool m_changeSignalPending = false;
    bool m_writing = false;
    std::unique_ptr<X11ClipboardReader> m_reader;
    // Declared after the reader so that it is destroyed first, waiting for a running job.
    QThreadPool m_readQueue;
};
