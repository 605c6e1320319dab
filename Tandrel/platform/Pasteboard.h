#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class QMimeData;

// Reads the current clipboard owner's data. Used from a worker thread: each call may wait for
// another program, bounded by a short timeout (then it answers none / an empty list).
class PasteboardReader
{
public:
    virtual ~PasteboardReader() = default;
    // The owner's targets (Qt's formats()), meta-targets such as TARGETS left out.
    virtual QStringList types() = 0;
    virtual std::optional<QByteArray> data(const QString &type) = 0;
};

// The system clipboard (X11 CLIPBOARD selection). Lives on the GUI thread.
class Pasteboard : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Raised on every change of the clipboard's owner, ours included.
    virtual qint64 changeCount() const = 0;

    // Runs job against the current owner without blocking the GUI thread, then calls done on the
    // GUI thread. done(false) when a read timed out or the owner changed while the job ran: the
    // job's results belong to no single change and must be dropped.
    virtual void read(std::function<void(PasteboardReader &reader)> job,
                      std::function<void(bool complete)> done) = 0;

    // Replaces the clipboard's content with data (ownership passes to the clipboard).
    virtual void write(QMimeData *data) = 0;
    virtual void clear() = 0;

signals:
    // The owner changed (changeCount() has been raised).
    void changed();
};
