/*
 * Connects the application's pasteboard to a data-control client that works on its own thread. The
 * client's hooks post their results to this object through queued calls, so m_changeCount,
 * m_changes and the signals are touched only on this object's thread. Writes and clears go the
 * other way, straight to the client.
 */
#include "WaylandPasteboard.h"

#include "DataControlClient.h"

#include <QMimeData>

WaylandPasteboard::WaylandPasteboard(QObject *parent) : Pasteboard(parent) {}

std::unique_ptr<WaylandPasteboard> WaylandPasteboard::create(const QByteArray &displayName,
                                                             QString *error, QObject *parent)
{
    std::unique_ptr<WaylandPasteboard> pasteboard(new WaylandPasteboard(parent));
    WaylandPasteboard *self = pasteboard.get();
    DataControlClient::Hooks hooks;
    hooks.seen = [self](qint64 changeCount) {
        QMetaObject::invokeMethod(
            self,
            [self, changeCount] {
                // The count never moves backwards: after 7, a late 5 leaves it at 7.
                self->m_changeCount = std::max(self->m_changeCount, changeCount);
                emit self->changed();
            },
            Qt::QueuedConnection);
    };
    hooks.done = [self](const PasteboardChange &change) {
        QMetaObject::invokeMethod(
            self,
            [self, change] {
                // Stored before changed() is emitted, so a receiver can fetch it with takeChange()
                // right away.
                self->m_changes.add(change);
                emit self->changed();
            },
            Qt::QueuedConnection);
    };
    hooks.lost = [self](const QString &reason) {
        QMetaObject::invokeMethod(
            self, [self, reason] { emit self->lost(reason); }, Qt::QueuedConnection);
    };
    pasteboard->m_client = DataControlClient::connect(displayName, std::move(hooks), error);
    // An object is handed out only with a client in place, which is why the methods below use
    // m_client unchecked.
    if (!pasteboard->m_client)
        return nullptr;
    return pasteboard;
}

// The client's thread stops without waiting for any program; results still queued die with
// this object.
WaylandPasteboard::~WaylandPasteboard() = default;

void WaylandPasteboard::setReadJob(ReadJob job)
{
    m_client->setReadJob(std::move(job));
}

std::optional<PasteboardChange> WaylandPasteboard::takeChange(qint64 changeCount)
{
    return m_changes.take(changeCount);
}

void WaylandPasteboard::write(QMimeData *data)
{
    // Served from the client's thread until another program takes over; deleted where it lives.
    m_client->setSelection(std::shared_ptr<const QMimeData>(
        data, [](const QMimeData *d) { const_cast<QMimeData *>(d)->deleteLater(); }));
}

void WaylandPasteboard::clear()
{
    // A null selection stands for no content, where write() passes shared data.
    m_client->setSelection(nullptr);
}
