/*
 * Turns the clipboard events of a Wayland compositor into numbered changes and serves the
 * program's own data to others. After setUp() one thread loops around pump(), which polls,
 * dispatches events, feeds the pipes of other programs and picks up commands. An event reaches
 * selection(), which queues a change; run() passes it to deliver(), whose job reads through Reader
 * and readOffer(). That read pumps again while it waits, so events and writes go on during it.
 * Other threads hand work to the loop through m_mutex, m_quit and the eventfd. Once m_lost is set,
 * pump() and takeCommands() leave the connection alone.
 */
#include "DataControlClient.h"

#include <QMimeData>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <wayland-client.h>

namespace {

// Text aliases that X11 programs under XWayland and Wayland programs ask for; all served from
// the text/plain that Qt's QMimeData holds.
const QByteArrayList &textAliases()
{
    // A function static is initialised once even when threads race for it: sourceSend() comes here
    // on the client's thread, the public offeredTypes() on the thread of its caller.
    static const QByteArrayList aliases{"text/plain;charset=utf-8", "UTF8_STRING", "STRING",
                                        "TEXT"};
    return aliases;
}

// More types than any real program offers (as many as the X11 reader takes); the rest are cut.
constexpr qsizetype maxTypes = 4096;

// Leaves -1 behind, so a second call does nothing; pump() also takes -1 as the mark of an outgoing
// write that has ended.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The timeout for poll(): -1 waits without end, and a long wait is cut to 60 000 ms so that it
// fits an int. With 10 000 ms left the result is 10 000, with five minutes left 60 000; the
// callers loop, so waking early costs one extra round.
int msLeft(const QDeadlineTimer &deadline)
{
    if (deadline.isForever())
        return -1;
    return int(std::min<qint64>(deadline.remainingTime(), 60'000));
}

} // namespace

// What the read job sees: the selection being read, and nothing once a newer one has come.
class DataControlClient::Reader : public PasteboardReader
{
public:
    // Lives on the stack of deliver() while the job runs, so a job must not keep a pointer to it.
    explicit Reader(DataControlClient &client) : m_client(client) {}
    QStringList types() override { return m_client.readTypes(); }
    std::optional<QByteArray> data(const QString &type, qsizetype maxBytes) override
    {
        return m_client.readOffer(type.toUtf8(), maxBytes);
    }

private:
    DataControlClient &m_client;
};

static const wl_registry_listener registryListener{&DataControlClient::registryGlobal,
                                                   &DataControlClient::registryGlobalRemove};

// Takes over the display, which the destructor disconnects. The fresh UUID keeps the marker of one
// client apart from that of another, so a second running instance is not mistaken for this one.
DataControlClient::DataControlClient(wl_display *display, Hooks hooks, int readDeadlineMs)
    : m_hooks(std::move(hooks)), m_readDeadlineMs(readDeadlineMs), m_display(display),
      m_ownMarker("application/x-tandrel-owner;instance=" +
                  QUuid::createUuid().toByteArray(QUuid::WithoutBraces))
{
}

DataControlClient::~DataControlClient()
{
    // The flag is set before the wake, so the thread finds it once poll() returns. After a failed
    // setUp() or a probe there is no thread to join. The join comes first because the thread uses
    // all that is released below.
    if (m_thread.joinable()) {
        m_quit = true;
        wake();
        m_thread.join();
    }
    for (Outgoing &outgoing : m_outgoing)
        closeFd(outgoing.fd);
    // Offers and sources are proxies made through the protocol object, so they go before it, and
    // the display that carries all proxies goes last.
    if (m_protocol) {
        for (auto it = m_offers.cbegin(); it != m_offers.cend(); ++it)
            m_protocol->destroyOffer(it.key());
        for (auto it = m_sources.cbegin(); it != m_sources.cend(); ++it)
            m_protocol->destroySource(it.key());
    }
    m_protocol.reset();
    // The seat is bound at version 1, which has no release request, so just the local proxy is
    // freed.
    if (m_seat)
        wl_proxy_destroy(reinterpret_cast<wl_proxy *>(m_seat));
    if (m_registry)
        wl_registry_destroy(m_registry);
    closeFd(m_wakeFd);
    wl_display_disconnect(m_display);
}

DataControlClient::Probe DataControlClient::probe(const QByteArray &displayName, int timeoutMs)
{
    Probe result;
    wl_display *display =
        wl_display_connect(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!display) {
        result.error = QStringLiteral("cannot connect to the Wayland display: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    // From here the client owns the display, so each return below also disconnects it. No eventfd
    // is made: m_wakeFd stays -1, and poll() skips negative descriptors.
    DataControlClient client(display, {}, 0);
    client.m_registry = wl_display_get_registry(display);
    wl_registry_add_listener(client.m_registry, &registryListener, &client);
    // One round trip is enough: the compositor announces its globals before it answers the sync,
    // so registryGlobal() has seen them by then.
    if (!client.roundtrip(QDeadlineTimer(timeoutMs))) {
        result.error = QStringLiteral("the Wayland compositor did not answer");
        return result;
    }
    if (client.m_managerCandidate.isEmpty())
        result.error = QStringLiteral("the Wayland compositor offers no data-control protocol "
                                      "(ext-data-control-v1 or wlr-data-control)");
    else if (!client.m_seatName)
        result.error = QStringLiteral("the Wayland compositor has no seat");
    else
        result.managerInterface = QString::fromLatin1(client.m_managerCandidate);
    return result;
}

std::unique_ptr<DataControlClient> DataControlClient::connect(const QByteArray &displayName,
                                                              Hooks hooks, QString *error,
                                                              int readDeadlineMs)
{
    wl_display *display =
        wl_display_connect(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!display) {
        if (error)
            *error = QStringLiteral("cannot connect to the Wayland display: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique. If setUp() fails, the
    // destructor releases whatever it had reached.
    std::unique_ptr<DataControlClient> client(
        new DataControlClient(display, std::move(hooks), readDeadlineMs));
    QString reason;
    if (!client->setUp(&reason)) {
        if (error)
            *error = reason;
        return nullptr;
    }
    return client;
}

bool DataControlClient::setUp(QString *error)
{
    // Non-blocking, so that the read in takeCommands() returns at once even when the counter is
    // zero.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        *error = QStringLiteral("eventfd: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &registryListener, this);
    // One limit for both round trips: if the first takes 1500 ms, 500 ms are left for the second.
    const QDeadlineTimer deadline(2000);
    if (!roundtrip(deadline)) {
        *error = QStringLiteral("the Wayland compositor did not answer");
        return false;
    }
    if (m_managerCandidate.isEmpty() || !m_seatName) {
        *error = m_managerCandidate.isEmpty()
                     ? QStringLiteral("the Wayland compositor offers no data-control protocol")
                     : QStringLiteral("the Wayland compositor has no seat");
        return false;
    }
    m_seat =
        static_cast<wl_seat *>(wl_registry_bind(m_registry, m_seatName, &wl_seat_interface, 1));
    // Not null here: a candidate is stored only when its preference is above 0, and bind() knows
    // those.
    m_protocol = DataControlProtocol::bind(m_registry, m_managerName,
                                           m_managerCandidate.constData(), m_managerVersion, *this);
    m_managerInterface = QString::fromLatin1(m_protocol->interfaceName());
    m_protocol->createDevice(m_seat);
    // The selection of the moment arrives now: it is the starting point, not a change.
    if (!roundtrip(deadline) || m_lost) {
        *error = QStringLiteral("the Wayland compositor did not set up the data-control device");
        return false;
    }
    // Set before the thread starts and after the last round trip made here. Creating the thread
    // makes all that was written so far visible to it, so the unlocked members change hands
    // without a lock.
    m_started = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

void DataControlClient::registryGlobal(void *data, wl_registry *, uint32_t name,
                                       const char *interface, uint32_t version)
{
    auto *self = static_cast<DataControlClient *>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0) {
        // The first seat: a desktop has one.
        if (!self->m_seatName)
            self->m_seatName = name;
        return;
    }
    // A candidate gives way only to a strictly better one, so the result does not depend on the
    // order of the globals. The name is copied into the QByteArray because the string lasts no
    // longer than the event.
    const int preference = DataControlProtocol::preference(interface);
    if (preference > DataControlProtocol::preference(self->m_managerCandidate.constData())) {
        self->m_managerCandidate = interface;
        self->m_managerName = name;
        self->m_managerVersion = version;
    }
}

// Nothing to do, but libwayland aborts on an event whose listener slot is null. The end of the
// device is heard through deviceFinished().
void DataControlClient::registryGlobalRemove(void *, wl_registry *, uint32_t) {}

void DataControlClient::setReadJob(Pasteboard::ReadJob job)
{
    // deliver() copies the job under this lock, so a read under way keeps the old one and the next
    // change gets the new one.
    std::lock_guard lock(m_mutex);
    m_job = std::move(job);
}

void DataControlClient::setSelection(std::shared_ptr<const QMimeData> data)
{
    {
        // Queued first, woken second: a wake that came before the push could be used up by the
        // thread while the queue was still empty.
        std::lock_guard lock(m_mutex);
        m_newSelections.push_back(std::move(data));
    }
    wake();
}

void DataControlClient::wake()
{
    // The eventfd adds up what is written, so several wakes before the thread looks become a
    // single one; takeCommands() then takes the whole queue.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

QByteArrayList DataControlClient::offeredTypes(const QMimeData &data)
{
    QByteArrayList types;
    for (const QString &format : data.formats())
        types.append(format.toUtf8());
    // Aliases follow the real formats and skip those already there: text/plain and text/html
    // become six types, or still six if UTF8_STRING was a third format. Without text/plain there
    // are none.
    if (types.contains("text/plain")) {
        for (const QByteArray &alias : textAliases()) {
            if (!types.contains(alias))
                types.append(alias);
        }
    }
    return types;
}

void DataControlClient::run()
{
    // Writing to a reader that went away must fail with EPIPE here, not end the program.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    while (!m_quit) {
        // Queued changes go before waiting, since pump() may block without end while nothing new
        // arrives. The entry is copied out because the read in deliver() pumps and may push to the
        // same queue. On quit, what is still queued is dropped.
        if (!m_pending.empty()) {
            const Pending pending = m_pending.front();
            m_pending.pop_front();
            deliver(pending);
            continue;
        }
        // pump() returns at once after a loss and would make this loop spin, so it sleeps on the
        // eventfd alone. takeCommands() must still empty the counter, or poll() would return
        // immediately each time.
        if (m_lost) {
            pollfd wake{m_wakeFd, POLLIN, 0};
            ::poll(&wake, 1, -1);
            takeCommands();
            continue;
        }
        pump(QDeadlineTimer::Forever);
    }
}

short DataControlClient::pump(QDeadlineTimer deadline, int watchFd)
{
    if (m_lost)
        return 0;
    // wl_display_prepare_read() refuses while events wait in the queue, so they are dispatched
    // first. Once it succeeds, every path must either read or cancel the read.
    while (wl_display_prepare_read(m_display) != 0) {
        if (wl_display_dispatch_pending(m_display) < 0) {
            lose(QStringLiteral("the Wayland connection failed"));
            return 0;
        }
    }
    bool flushPending = false;
    if (wl_display_flush(m_display) < 0) {
        if (errno != EAGAIN) {
            wl_display_cancel_read(m_display);
            lose(QStringLiteral("the Wayland connection was closed"));
            return 0;
        }
        // The socket is full; asking for POLLOUT ends the wait when there is room, and the next
        // round flushes the rest.
        flushPending = true;
    }

    std::vector<pollfd> fds;
    fds.push_back({wl_display_get_fd(m_display), short(POLLIN | (flushPending ? POLLOUT : 0)), 0});
    fds.push_back({m_wakeFd, POLLIN, 0});
    const size_t outgoingStart = fds.size();
    // Dispatching may add writes; only those polled here have their results in fds.
    const size_t outgoingPolled = m_outgoing.size();
    QDeadlineTimer wake = deadline;
    // The earliest write deadline also limits the wait, so a stalled reader is dropped on time
    // even when nothing else happens.
    for (const Outgoing &outgoing : m_outgoing) {
        fds.push_back({outgoing.fd, POLLOUT, 0});
        if (outgoing.deadline < wake)
            wake = outgoing.deadline;
    }
    if (watchFd >= 0)
        fds.push_back({watchFd, POLLIN, 0});

    // A timeout or a signal is an ordinary round: the revents stay 0, the prepared read is
    // cancelled below and the caller decides whether to go on.
    const int ready = ::poll(fds.data(), fds.size(), msLeft(wake));
    if (ready < 0 && errno != EINTR) {
        wl_display_cancel_read(m_display);
        lose(QStringLiteral("poll failed"));
        return 0;
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
        if (wl_display_read_events(m_display) < 0) {
            lose(QStringLiteral("the Wayland connection was closed"));
            return 0;
        }
    } else {
        wl_display_cancel_read(m_display);
    }
    if (wl_display_dispatch_pending(m_display) < 0) {
        lose(QStringLiteral("the Wayland connection failed"));
        return 0;
    }

    // sourceSend() may have appended to m_outgoing during the dispatch, but nothing was removed,
    // so index i still matches its pollfd. Removal waits until the loop is over for the same
    // reason.
    for (size_t i = 0; i < outgoingPolled; ++i)
        serveOutgoing(fds[outgoingStart + i].revents, m_outgoing[i]);
    std::erase_if(m_outgoing, [](const Outgoing &outgoing) { return outgoing.fd < 0; });

    if (fds[1].revents & POLLIN)
        takeCommands();
    // watchFd was pushed last, so its result is at the back.
    return watchFd >= 0 ? fds.back().revents : short(0);
}

bool DataControlClient::roundtrip(QDeadlineTimer deadline)
{
    static const wl_callback_listener listener{[](void *data, wl_callback *callback, uint32_t) {
        ++static_cast<DataControlClient *>(data)->m_syncsDone;
        wl_callback_destroy(callback);
    }};
    // Answers come in order: this one is in once the count reaches it, even after a timeout.
    const quint64 target = ++m_syncsSent;
    wl_callback_add_listener(wl_display_sync(m_display), &listener, this);
    // Success is judged by the count and not by the deadline, so an answer that arrives in the
    // last round still counts.
    while (m_syncsDone < target && !m_lost && !deadline.hasExpired())
        pump(deadline);
    return m_syncsDone >= target;
}

void DataControlClient::takeCommands()
{
    uint64_t count;
    // The counter is cleared before the queue is taken. A selection pushed after the swap brings
    // its own wake, so it is found in the next round.
    [[maybe_unused]] const ssize_t drained = ::read(m_wakeFd, &count, sizeof count);
    std::deque<std::shared_ptr<const QMimeData>> selections;
    {
        std::lock_guard lock(m_mutex);
        selections.swap(m_newSelections);
    }
    if (m_lost)
        return;
    for (const std::shared_ptr<const QMimeData> &data : selections)
        applySelection(data);
}

void DataControlClient::applySelection(const std::shared_ptr<const QMimeData> &data)
{
    // The marker is added even for null data, so an emptied selection of ours is still recognised
    // as our own when it comes back.
    QByteArrayList types = data ? offeredTypes(*data) : QByteArrayList();
    types.append(m_ownMarker);
    wl_proxy *source = m_protocol->createSource(types);
    // Holds a share of the data until sourceCancelled(), as programs may ask for it at any time
    // until then.
    m_sources.insert(source, data);
    m_protocol->setSelection(source);
}

void DataControlClient::deliver(const Pending &pending)
{
    PasteboardChange change;
    change.changeCount = pending.changeCount;
    change.ownWrite = pending.own;
    Pasteboard::ReadJob job;
    {
        std::lock_guard lock(m_mutex);
        // Copied so that the lock is free while the job runs: its reads pump, and takeCommands()
        // locks the same mutex on this very thread. If serials 5 and 6 arrived before 5 was
        // delivered, 5 is reported without a read and 6 is read.
        job = m_job;
    }
    // Ours is never read; an empty selection has nothing to read; a replaced one is gone.
    if (!pending.own && pending.offer && pending.serial == m_selectionSerial && job) {
        m_reading = pending;
        m_readDeadline = QDeadlineTimer(m_readDeadlineMs);
        m_readFailed = false;
        Reader reader(*this);
        std::any result = job(reader);
        // Every read came whole from this selection's program (an offer cannot change), even
        // when a newer selection came once they were done.
        change.complete = !m_readFailed && !m_lost && !m_quit;
        if (change.complete)
            change.result = std::move(result);
        m_reading.reset();
    }
    if (m_hooks.done)
        m_hooks.done(change);
}

// Tested before each use of m_reading->offer: selection() destroys a replaced offer, and the
// serial no longer matching is what tells that the pointer is stale.
bool DataControlClient::readGoesOn() const
{
    return m_reading && !m_readFailed && !m_lost && !m_quit &&
           m_reading->serial == m_selectionSerial && !m_readDeadline.hasExpired();
}

QStringList DataControlClient::readTypes()
{
    QStringList types;
    if (!readGoesOn()) {
        // Stays set until the next deliver(), so the result is thrown away even if the job takes
        // the empty list for a real answer.
        m_readFailed = true;
        return types;
    }
    for (const QByteArray &type : m_offers.value(m_reading->offer))
        types.append(QString::fromUtf8(type));
    return types;
}

std::optional<QByteArray> DataControlClient::readOffer(const QByteArray &type, qsizetype maxBytes)
{
    if (!readGoesOn()) {
        m_readFailed = true;
        return std::nullopt;
    }
    // Asking for a type that is not offered is an answer, not a failure: the job may go on and
    // still give a complete result.
    if (!m_offers.value(m_reading->offer).contains(type))
        return std::nullopt;

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_readFailed = true;
        return std::nullopt;
    }
    m_protocol->receive(m_reading->offer, type.constData(), fds[1]);
    // libwayland has duplicated the descriptor for the request. Our copy must go, or the pipe
    // would never report its end. The request itself leaves with the flush in pump().
    closeFd(fds[1]);
    int readFd = fds[0];

    QByteArray data;
    char chunk[65536];
    // Whatever the pipe holds now; true once the program has closed it.
    const auto drain = [&]() -> bool {
        for (;;) {
            // One byte above the limit shows whether there is more. With maxBytes 10, an eleventh
            // byte leads to the cut and counts as finished, while exactly 10 bytes are read on to
            // the end of the pipe.
            const ssize_t n =
                ::read(readFd, chunk, size_t(std::min<qsizetype>(sizeof chunk, maxBytes + 1)));
            if (n > 0) {
                data.append(chunk, n);
                if (data.size() > maxBytes) {
                    // Cut here; the rest is never fetched.
                    data.truncate(maxBytes);
                    return true;
                }
                continue;
            }
            if (n == 0)
                return true;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                m_readFailed = true;
            return false;
        }
    };
    for (;;) {
        const short revents = pump(m_readDeadline, readFd);
        // Also true when the deadline has passed, the connection is lost or the client is
        // quitting; all get one last drain.
        const bool superseded = !readGoesOn();
        // A newer selection ends the read at once: what has fully arrived is kept, the rest is
        // not waited for (its program has been told to stop serving).
        if (!superseded && !(revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const bool finished = drain();
        if (finished || m_readFailed || superseded) {
            closeFd(readFd);
            if (!finished)
                m_readFailed = true;
            // A program that refuses a type just closes the pipe: nothing is no answer.
            if (m_readFailed || data.isEmpty())
                return std::nullopt;
            return data;
        }
    }
}

void DataControlClient::serveOutgoing(short revents, Outgoing &outgoing)
{
    // Checked even without revents. The deadline is set once in sourceSend(), and progress does
    // not extend it.
    if (outgoing.deadline.hasExpired()) {
        closeFd(outgoing.fd);
        return;
    }
    if (!revents)
        return;
    // Writes until the pipe is full and resumes there in a later round: of 100 000 bytes a pipe
    // may take 65 536, and the other 34 464 follow from that offset. Empty data goes straight to
    // the close, which the reader sees as the end.
    while (outgoing.written < outgoing.data.size()) {
        const ssize_t n = ::write(outgoing.fd, outgoing.data.constData() + outgoing.written,
                                  size_t(outgoing.data.size() - outgoing.written));
        if (n > 0) {
            outgoing.written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        if (n < 0 && errno == EPIPE) {
            // Take the blocked SIGPIPE this write raised, so it never reaches another thread.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            const timespec none{0, 0};
            sigtimedwait(&pipeSignal, nullptr, &none);
        }
        break;
    }
    closeFd(outgoing.fd);
}

void DataControlClient::lose(const QString &reason)
{
    if (m_lost)
        return;
    // Set before the hook runs, so the reason is reported once even if several failures follow.
    m_lost = true;
    if (m_hooks.lost)
        m_hooks.lost(reason);
}

void DataControlClient::offerCreated(wl_proxy *offer)
{
    m_offers.insert(offer, {});
}

void DataControlClient::offerType(wl_proxy *offer, const char *mimeType)
{
    auto it = m_offers.find(offer);
    const QByteArray type(mimeType);
    // Each type once, and no endless list from a hostile program.
    if (it != m_offers.end() && it->size() < maxTypes && !it->contains(type))
        it->append(type);
}

void DataControlClient::selection(wl_proxy *offer)
{
    if (m_selection && m_selection != offer) {
        m_protocol->destroyOffer(m_selection);
        m_offers.remove(m_selection);
    }
    m_selection = offer;
    // Raised even for the selection found at connection: if that one has serial 1, the first
    // change has serial 2 and change count 1. A null offer, meaning an empty clipboard, is counted
    // as a change too.
    ++m_selectionSerial;
    // The selection found at connection is where counting starts.
    if (!m_started)
        return;
    const bool own = offer && m_offers.value(offer).contains(m_ownMarker);
    m_pending.push_back(Pending{++m_changeCount, offer, m_selectionSerial, own});
    // Runs inside the dispatch, so a change can be reported as seen while the read of the one
    // before it is still going on.
    if (m_hooks.seen)
        m_hooks.seen(m_changeCount);
}

// Not reported to anyone; it is tracked so that replaced offers are destroyed instead of piling up
// in m_offers.
void DataControlClient::primarySelection(wl_proxy *offer)
{
    if (m_primarySelection && m_primarySelection != offer) {
        m_protocol->destroyOffer(m_primarySelection);
        m_offers.remove(m_primarySelection);
    }
    m_primarySelection = offer;
}

void DataControlClient::deviceFinished()
{
    lose(QStringLiteral("the compositor ended the data-control device"));
}

void DataControlClient::sourceSend(wl_proxy *source, const char *mimeType, int fd)
{
    // The descriptor is ours from here: each way out closes it or passes it to m_outgoing.
    const auto it = m_sources.constFind(source);
    const QByteArray type(mimeType);
    if (it == m_sources.cend() || !*it) {
        ::close(fd);
        return;
    }
    const QMimeData &data = **it;
    QByteArray bytes;
    // A format the data really holds wins over the alias. STRING means Latin-1, so the UTF-8 text
    // is converted: é shrinks from two bytes to one. The bytes are kept in the Outgoing entry, so
    // the write outlasts the source.
    if (data.hasFormat(QString::fromUtf8(type)))
        bytes = data.data(QString::fromUtf8(type));
    else if (textAliases().contains(type) && data.hasFormat(QStringLiteral("text/plain")))
        bytes = type == "STRING"
                    ? QString::fromUtf8(data.data(QStringLiteral("text/plain"))).toLatin1()
                    : data.data(QStringLiteral("text/plain"));
    else {
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // A reader that stops reading is dropped after a while rather than kept forever.
    m_outgoing.push_back(Outgoing{fd, bytes, 0, QDeadlineTimer(30'000)});
}

void DataControlClient::sourceCancelled(wl_proxy *source)
{
    // Another selection has replaced this one. Writes already started go on, as they hold their
    // own bytes.
    m_protocol->destroySource(source);
    m_sources.remove(source);
}
