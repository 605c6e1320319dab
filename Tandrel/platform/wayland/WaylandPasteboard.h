#pragma once

#include "platform/Pasteboard.h"

#include <memory>

class DataControlClient;

// The regular clipboard of a Wayland session through a data-control protocol, so that it works
// without keyboard focus. Selections are heard, read and written by the client's own thread and
// connection (DataControlClient).
class WaylandPasteboard : public Pasteboard
{
    Q_OBJECT
public:
    // Connects to the compositor at displayName (empty: $WAYLAND_DISPLAY); none, with error
    // set, when it offers no data-control protocol or does not answer.
    static std::unique_ptr<WaylandPasteboard> create(const QByteArray &displayName, QString *error,
                                                     QObject *parent = nullptr);
    ~WaylandPasteboard() override;

    void setReadJob(ReadJob job) override;
    qint64 changeCount() const override { return m_changeCount; }
    std::optional<PasteboardChange> takeChange(qint64 changeCount) override;
    void write(QMimeData *data) override;
    void clear() override;

signals:
    // The compositor went away or ended the clipboard device; nothing changes from now on.
    void lost(const QString &reason);

private:
    explicit WaylandPasteboard(QObject *parent);

    qint64 m_changeCount = 0;
    PendingChanges m_changes;
    std::unique_ptr<DataControlClient> m_client;
};
