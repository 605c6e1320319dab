#pragma once

#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QHash>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "DataControlProtocol.h"
#include "platform/Pasteboard.h"

class QMimeData;
struct wl_display;
struct wl_registry;
struct wl_seat;

// The regular clipboard of a Wayland seat through a data-control protocol, on a connection and a
// thread of its own. The thread hears every selection, gives each its change count and reads it
// at once with the read job; a newer selection abandons the read in flight, so a frozen program
// stalls nothing. Our own selections offer a private marker type, by which they are recognised.
// Public members may be called from any thread; the hooks run on the client's thread.
class DataControlClient : private DataControlEvents
{
public:
    struct Hooks
    {
        // In change order: a selection was seen; its read ended.
        std::function<void(qint64 changeCount)> seen;
        std::function<void(const PasteboardChange &change)> done;
        // Once, when the compositor goes away or ends the device; nothing changes after it.
        std::function<void(const QString &reason)> lost;
    };

    // What the compositor at displayName offers (empty: $WAYLAND_DISPLAY), asked over a
    // short-lived connection. error says why there is no data-control manager, if there is none.
    struct Probe
    {
        QString managerInterface; // empty when the compositor offers no data-control protocol
        QString error;
    };
    static Probe probe(const QByteArray &displayName = {}, int timeoutMs = 2000);

    // Connects and starts the thread; none, with error set, when the compositor cannot serve.
    // The selection of the moment is the starting point (change count 0), not a change.
    static std::unique_ptr<DataControlClient> connect(const QByteArray &displayName, Hooks hooks,
                                                      QString *error, int readDeadlineMs = 10'000);
    // Stops the thread without waiting for the program of a read in flight.
    ~DataControlClient() override;
    DataControlClient(const DataControlClient &) = delete;
    DataControlClient &operator=(const DataControlClient &) = delete;

    QString managerInterface() const { return m_managerInterface; }

    void setReadJob(Pasteboard::ReadJob job);
    // Makes data (shared with the caller, read only from now on) the selection, served until
    // another program takes over. Null data: a selection of ours that offers nothing.
    void setSelection(std::shared_ptr<const QMimeData> data);

    // The types a selection of data offers: its formats, text under the usual aliases.
    static QByteArrayList offeredTypes(const QMimeData &data);

private:
    class Reader;
    struct Outgoing
    {
        int fd;
        QByteArray data;
        qsizetype written = 0;
        QDeadlineTimer deadline;
    };
    // A selection seen and not yet delivered.
    struct Pending
    {
        qint64 changeCount;
        wl_proxy *offer;
        quint64 serial;
        bool own;
    };

    DataControlClient(wl_display *display, Hooks hooks, int readDeadlineMs);
    bool setUp(QString *error);
    void run();
    void wake();
    // One round of waiting: dispatches what arrives, serves pending writes and takes new
    // selections of ours. Returns the poll result of watchFd (0 when it had none).
    short pump(QDeadlineTimer deadline, int watchFd = -1);
    bool roundtrip(QDeadlineTimer deadline);
    void takeCommands();
    void applySelection(const std::shared_ptr<const QMimeData> &data);
    void deliver(const Pending &pending);
    bool readGoesOn() const;
    QStringList readTypes();
    std::optional<QByteArray> readOffer(const QByteArray &type, qsizetype maxBytes);
    void serveOutgoing(short revents, Outgoing &outgoing);
    void lose(const QString &reason);

    void offerCreated(wl_proxy *offer) override;
    void offerType(wl_proxy *offer, const char *mimeType) override;
    void selection(wl_proxy *offer) override;
    void primarySelection(wl_proxy *offer) override;
    void deviceFinished() override;
    void sourceSend(wl_proxy *source, const char *mimeType, int fd) override;
    void sourceCancelled(wl_proxy *source) override;

public:
    // The registry listener's callbacks.
    static void registryGlobal(void *data, wl_registry *registry, uint32_t name,
                               const char *interface, uint32_t version);
    static void registryGlobalRemove(void *data, wl_registry *registry, uint32_t name);

private:
    const Hooks m_hooks;
    const int m_readDeadlineMs;
    wl_display *m_display;
    // Offered by our own selections only: a selection that offers it is ours.
    const QByteArray m_ownMarker;
    wl_registry *m_registry = nullptr;
    wl_seat *m_seat = nullptr;
    uint32_t m_seatName = 0;
    uint32_t m_managerName = 0;
    uint32_t m_managerVersion = 0;
    QByteArray m_managerCandidate;
    std::unique_ptr<DataControlProtocol> m_protocol;
    QString m_managerInterface;
    int m_wakeFd = -1;
    std::thread m_thread;

    std::mutex m_mutex;
    std::deque<std::shared_ptr<const QMimeData>> m_newSelections;
    Pasteboard::ReadJob m_job;
    std::atomic<bool> m_quit = false;

    // Thread-confined from here on.
    bool m_started = false;
    bool m_lost = false;
    quint64 m_syncsSent = 0;
    quint64 m_syncsDone = 0;
    QHash<wl_proxy *, QByteArrayList> m_offers;
    wl_proxy *m_selection = nullptr;
    wl_proxy *m_primarySelection = nullptr;
    // Raised on every selection event: a read belongs to one value of it.
    quint64 m_selectionSerial = 0;
    qint64 m_changeCount = 0;
    std::deque<Pending> m_pending;
    QHash<wl_proxy *, std::shared_ptr<const QMimeData>> m_sources;
    std::vector<Outgoing> m_outgoing;
    // The read in flight, when there is one.
    std::optional<Pending> m_reading;
    QDeadlineTimer m_readDeadline;
    bool m_readFailed = false;
};
