/*
 * Follows the X11 clipboard on a connection and thread of its own and runs the read job against
 * new owners. Owner notices become numbered changes; run() hands the newest pending one to
 * readChange(), whose job calls back into types() and data(), and these go through convert() and
 * waitFor(). While waiting, waitFor() passes unrelated events to handleEvent(), so a newer owner
 * or our own write's marker ends the read in progress. The hooks are called on the reader thread.
 * Other threads reach in through the mutex-guarded job, the own-client range, the stop flag and
 * the wake pipe.
 */
#include "X11ClipboardReader.h"

#include "platform/ClipboardTypes.h"
#include "platform/x11/Xcb.h"

#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xfixes.h>

namespace {

// Real programs offer a few dozen targets; a longer list is cut here.
constexpr qsizetype maxTargets = 4096;
// Properties used in turn, one per request, so a late answer never lands in a current one.
constexpr int propertyCount = 32;

// Property lengths are asked for in 4-byte words. The extra word makes the request reach past
// maxBytes: 8 bytes give 3 words, 10 also give 3, and 0 gives 1. Even with no room left, a chunk
// with data can thus be told from an empty one. Callers cut the surplus bytes.
uint32_t wordsFor(qsizetype maxBytes)
{
    return uint32_t(std::min<qint64>(qint64(maxBytes) / 4 + 1, UINT32_MAX));
}

} // namespace

X11ClipboardReader::X11ClipboardReader(const QByteArray &displayName, Hooks hooks,
                                       int readDeadlineMs)
    : m_readDeadlineMs(readDeadlineMs), m_hooks(std::move(hooks))
{
    if (::pipe2(m_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    if (!connectToServer(displayName))
        return;
    // Started last, once the connection, atoms and window are set up, since run() uses them
    // without a lock. If an earlier step failed there is no thread, and no change is ever
    // reported.
    m_thread = std::thread([this] { run(); });
}

// The flag is set before the wake byte, so the woken thread finds it. It also ends a read in
// progress through readGoesOn(), though a job busy with its own work is waited for. The connection
// is closed only after the join, because the thread uses it until then.
X11ClipboardReader::~X11ClipboardReader()
{
    m_stopping = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    if (m_connection)
        xcb_disconnect(m_connection);
    for (int fd : m_wakeFds) {
        if (fd >= 0)
            ::close(fd);
    }
}

// The pipe does not block. A write that fails because the pipe is full loses nothing, as the bytes
// already in it wake the thread just as well.
void X11ClipboardReader::wake()
{
    if (m_wakeFds[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFds[1], &byte, 1);
    }
}

// Takes effect with the next read; one already running keeps the copy it took at its start.
void X11ClipboardReader::setReadJob(Pasteboard::ReadJob job)
{
    std::lock_guard lock(m_jobMutex);
    m_job = std::move(job);
}

void X11ClipboardReader::setOwnClient(uint32_t resourceBase, uint32_t resourceMask)
{
    m_ownMask = resourceMask;
    m_ownBase = resourceBase;
}

bool X11ClipboardReader::connectToServer(const QByteArray &displayName)
{
    int screenNumber = 0;
    xcb_connection_t *c =
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    // xcb_connect() returns an object even when it fails, and that object must be released with
    // xcb_disconnect() too.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the display's default screen; if the list ends first, it.rem is 0 and the
    // connection is given up below.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!it.rem || !xfixes || !xfixes->present) {
        xcb_disconnect(c);
        return false;
    }
    // XFixes expects the client to state its version before it makes other requests of the
    // extension.
    Xcb::Owned<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    if (!version) {
        xcb_disconnect(c);
        return false;
    }
    m_connection = c;
    m_xfixesFirstEvent = xfixes->first_event;

    QList<QByteArray> names{"CLIPBOARD", "TARGETS", "INCR", "TANDREL_OWN_WRITE"};
    for (int i = 0; i < propertyCount; ++i)
        names.append("TANDREL_SELECTION_" + QByteArray::number(m_propertySerial++));
    // All requests go out before the first reply is awaited, so 36 names cost about one round
    // trip.
    QList<xcb_intern_atom_cookie_t> cookies;
    for (const QByteArray &name : names)
        cookies.append(xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        Xcb::Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        m_atoms.insert(names[i], value);
        m_names.insert(value, QString::fromLatin1(names[i]));
        // The first four names are the fixed ones, so the transfer properties start at index 4.
        // Adding a fixed name means changing this number.
        if (i >= 4)
            m_properties.append(value);
    }
    m_clipboard = m_atoms.value("CLIPBOARD");
    m_targets = m_atoms.value("TARGETS");
    m_incr = m_atoms.value("INCR");
    m_markerAtom = m_atoms.value("TANDREL_OWN_WRITE");

    m_window = xcb_generate_id(c);
    // The values must follow the bit order of the mask: override-redirect first, then the event
    // mask. Property changes are needed by readIncremental(), which learns of each chunk through
    // them.
    const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    // Never mapped: it receives converted data as properties, owner notices and markers.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, it.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, it.data->root_visual,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // The destroy and close events are included so that a clipboard losing its owner without a new
    // one is noticed as well.
    xcb_xfixes_select_selection_input(c, m_window, m_clipboard,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // The window must exist before a writer may send markers to it.
    Xcb::sync(c);
    return true;
}

// Queued events are all handled before a read starts, so a burst of owner changes leads to one
// read, of the newest. They are also drained before poll(), because xcb may already hold events it
// has taken off the socket, and poll() would not report those. After a read the loop starts over
// for the same reason.
void X11ClipboardReader::run()
{
    const int xcbFd = xcb_get_file_descriptor(m_connection);
    while (!m_stopping) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            noteServerTime(event);
            handleEvent(event);
            std::free(event);
        }
        if (xcb_connection_has_error(m_connection))
            return;
        if (m_newest && m_newestPending) {
            m_newestPending = false;
            const Change change = *m_newest; // newer notices replace m_newest during the read
            readChange(change);
            continue;
        }
        pollfd fds[2] = {{xcbFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
        ::poll(fds, 2, -1);
        char drain[64];
        // Empties the pipe so that the next poll() can block again; the non-blocking read fails
        // once nothing is left.
        while (::read(m_wakeFds[0], drain, sizeof drain) > 0) {
        }
    }
}

// Server time is a 32-bit millisecond count that wraps, so times are compared by signed
// difference: from 0xfffffff0 to 0x10 is +32 and counts as later. convert() uses the result to
// stamp its requests without running ahead of the server.
void X11ClipboardReader::noteServerTime(xcb_generic_event_t *event)
{
    const uint8_t kind = event->response_type & 0x7f;
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    if (kind == m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY)
        time = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event)->timestamp;
    else if (kind == XCB_PROPERTY_NOTIFY)
        time = reinterpret_cast<const xcb_property_notify_event_t *>(event)->time;
    if (time != XCB_CURRENT_TIME && int32_t(time - m_serverTime) > 0)
        m_serverTime = time;
}

// Called from run(), from waitFor() in the middle of a read, and at the end of readChange(), so it
// only records changes and sets flags and never starts a read itself. A change that will not be
// read is delivered at once as incomplete, so whoever was told its number through the seen hook
// gets an answer.
void X11ClipboardReader::handleEvent(xcb_generic_event_t *event)
{
    const uint8_t kind = event->response_type & 0x7f;
    if (kind == m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
        if (notify->selection != m_clipboard)
            return;
        // The owner before is gone: its read ends now, one not started is never started.
        if (m_newest && m_newestPending) {
            m_newestPending = false;
            deliver(*m_newest, false);
        }
        if (m_reading)
            m_abandoned = true;
        Change change;
        change.count = ++m_lastCount;
        change.owner = notify->owner;
        change.selectionTime = notify->selection_timestamp;
        if (m_hooks.seen)
            m_hooks.seen(change.count);
        m_newest = change;
        if (change.owner == XCB_WINDOW_NONE) {
            // Nobody to ask: the clipboard is empty.
            m_newestPending = false;
            deliver(change, false);
        } else {
            m_newestPending = true;
        }
        return;
    }
    if (kind == XCB_CLIENT_MESSAGE) {
        const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
        if (message->window != m_window || message->type != m_markerAtom || !m_newest)
            return;
        // Our write's owner notice came before this marker and nothing of ours can come in
        // between, so the newest change is that write if its owner is our writing connection.
        const uint32_t mask = m_ownMask;
        // The server gives each client a range of ids: the bits outside the mask are the client's
        // base. With mask 0x1fffff and base 0x2400000, owner 0x2400007 gives 0x2400000 and is
        // ours. A mask of 0 means the writing connection is not known yet.
        const bool ours = mask != 0 && m_newest->owner != XCB_WINDOW_NONE &&
                          (m_newest->owner & ~mask) == m_ownBase;
        if (!ours)
            return;
        m_newest->ownWrite = true;
        if (m_newestPending) {
            m_newestPending = false;
            deliver(*m_newest, false);
        } else if (m_reading && m_reading->count == m_newest->count) {
            // m_reading is a separate copy of the change and the one readChange() delivers, so it
            // needs the mark as well as m_newest.
            m_reading->ownWrite = true;
            m_abandoned = true;
        }
    }
}

// An own write is never complete, even if its read had finished before the marker came, and
// carries no result.
void X11ClipboardReader::deliver(const Change &change, bool complete, std::any result)
{
    PasteboardChange delivered;
    delivered.changeCount = change.count;
    delivered.ownWrite = change.ownWrite;
    delivered.complete = complete && !change.ownWrite;
    if (delivered.complete)
        delivered.result = std::move(result);
    if (m_hooks.done)
        m_hooks.done(delivered);
}

// One deadline covers the whole job, all conversions together. Changes can reach the done hook out
// of order: if the clipboard is emptied while change 7 is being read, 8 is delivered at once and 7
// only when its job returns. Receivers must go by changeCount.
void X11ClipboardReader::readChange(Change change)
{
    m_reading = change;
    m_abandoned = false;
    m_failed = false;
    m_types.reset();
    m_deadline = QDeadlineTimer(m_readDeadlineMs);
    Pasteboard::ReadJob job;
    {
        std::lock_guard lock(m_jobMutex);
        job = m_job;
    }
    std::any result;
    if (job)
        result = job(*this);
    // Settled before the remaining events are handled, so a newer owner found there cannot undo a
    // finished read. Our own marker found there still counts, which is why the change is copied
    // from m_reading only afterwards.
    bool complete = job && readGoesOn();
    if (complete) {
        // Every answer used came before any newer owner's notice, so it is this owner's, even
        // if the clipboard has changed hands since: that change is read on its own.
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            noteServerTime(event);
            handleEvent(event);
            std::free(event);
        }
    }
    const Change done = *m_reading;
    m_reading.reset();
    if (m_stopping)
        return;
    deliver(done, complete, std::move(result));
}

bool X11ClipboardReader::readGoesOn() const
{
    return m_reading && !m_abandoned && !m_failed && !m_stopping;
}

// Fills both maps, so types() need not ask the server for this name later. A failed lookup is not
// stored and is tried again next time.
xcb_atom_t X11ClipboardReader::atom(const QByteArray &name)
{
    const auto it = m_atoms.constFind(name);
    if (it != m_atoms.constEnd())
        return *it;
    const xcb_atom_t value =
        Xcb::internAtom(m_connection, std::string_view(name.constData(), size_t(name.size())));
    if (value == XCB_ATOM_NONE)
        return XCB_ATOM_NONE;
    m_atoms.insert(name, value);
    m_names.insert(value, QString::fromUtf8(name));
    return value;
}

// Returns the owner's targets in its own order, without duplicates and meta targets. The list is
// kept for the rest of this read, but only if the read is still going on; otherwise it may be
// missing names.
QStringList X11ClipboardReader::types()
{
    if (m_types)
        return *m_types;
    QStringList names;
    const std::optional<QByteArray> value =
        convert(m_targets, maxTargets * qsizetype(sizeof(xcb_atom_t)));
    if (!value)
        return names;
    const qsizetype count = value->size() / qsizetype(sizeof(xcb_atom_t));
    QList<xcb_atom_t> atoms;
    QSet<xcb_atom_t> seen;
    for (qsizetype i = 0; i < count; ++i) {
        xcb_atom_t a;
        // Copied out with memcpy because the byte array promises no alignment for atoms. An
        // incomplete atom at the end was dropped by the division.
        std::memcpy(&a, value->constData() + i * qsizetype(sizeof a), sizeof a);
        if (a != XCB_ATOM_NONE && !seen.contains(a)) {
            seen.insert(a);
            atoms.append(a);
        }
    }
    // Every unknown name asked for at once rather than one round trip each.
    QList<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> pending;
    for (xcb_atom_t a : atoms) {
        if (!m_names.contains(a))
            pending.append({a, xcb_get_atom_name(m_connection, a)});
    }
    for (const auto &[a, cookie] : pending) {
        Xcb::Owned<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(m_connection, cookie, nullptr));
        // An atom the server cannot name stays out of m_names, gets an empty name below and is
        // skipped.
        if (!reply)
            continue;
        const QString name = QString::fromUtf8(xcb_get_atom_name_name(reply.get()),
                                               xcb_get_atom_name_name_length(reply.get()));
        m_names.insert(a, name);
        m_atoms.insert(name.toUtf8(), a);
    }
    for (xcb_atom_t a : atoms) {
        const QString name = m_names.value(a);
        if (!name.isEmpty() && !ClipboardTypes::isMetaTarget(name))
            names.append(name);
    }
    if (readGoesOn())
        m_types = names;
    return names;
}

// No value means refused, failed or ended; an empty byte array is a real, empty answer. Longer
// data comes back cut to maxBytes.
std::optional<QByteArray> X11ClipboardReader::data(const QString &type, qsizetype maxBytes)
{
    if (!readGoesOn() || ClipboardTypes::isMetaTarget(type) || maxBytes < 0)
        return std::nullopt;
    const xcb_atom_t target = atom(type.toUtf8());
    if (target == XCB_ATOM_NONE)
        return std::nullopt;
    return convert(target, maxBytes);
}

// Returns the first event that accept takes, which the caller must free; the others are handled
// and freed here. Null means the read is over. Queued events are looked at before the deadline, so
// an answer that has already arrived still counts after the time is up. Once a newer owner's
// notice has been handled, nothing behind it is accepted any more.
xcb_generic_event_t *
X11ClipboardReader::waitFor(const std::function<bool(xcb_generic_event_t *)> &accept)
{
    const int xcbFd = xcb_get_file_descriptor(m_connection);
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            noteServerTime(event);
            if (readGoesOn() && accept(event))
                return event;
            handleEvent(event);
            std::free(event);
        }
        if (!readGoesOn())
            return nullptr;
        if (xcb_connection_has_error(m_connection)) {
            m_failed = true;
            return nullptr;
        }
        const qint64 remaining = m_deadline.remainingTime();
        if (remaining == 0) {
            m_failed = true;
            return nullptr;
        }
        // Waits at most a second at a time and then checks again: with 2500 ms left, 1000, 1000
        // and 500. A deadline without end has -1 remaining, which poll() also takes as no limit.
        pollfd fds[2] = {{xcbFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
        ::poll(fds, 2, int(std::min<qint64>(remaining, 1000)));
    }
}

// The slot stays and only its property changes, so the number of properties in turn is constant.
// If no fresh atom can be had, the old one remains in use.
void X11ClipboardReader::retireProperty(int slot)
{
    // An owner that was left waiting may still write into it: a fresh name takes its place.
    const xcb_atom_t fresh = atom("TANDREL_SELECTION_" + QByteArray::number(m_propertySerial++));
    if (fresh != XCB_ATOM_NONE)
        m_properties[slot] = fresh;
}

// Asks the owner for one target and returns its data, cut to maxBytes. The owner writes the data
// into a property of our window and then sends a notice; large data comes in chunks instead.
std::optional<QByteArray> X11ClipboardReader::convert(xcb_atom_t target, qsizetype maxBytes)
{
    if (!readGoesOn())
        return std::nullopt;
    const int slot = m_nextProperty;
    const xcb_atom_t property = m_properties[slot];
    m_nextProperty = (m_nextProperty + 1) % int(m_properties.size());
    // At least the change's own timestamp, so an owner that took the clipboard later refuses
    // the request; and where the server's clock allows, never the same time twice, so an answer
    // names the request it answers, even a refusal, which names no property. Never ahead of the
    // server: an owner takes a request's time as its clock (Qt does), and its next claim of the
    // selection with a time the server has not reached yet would be ignored.
    const xcb_timestamp_t next =
        int32_t(m_serverTime - (m_lastRequestTime + 1)) >= 0 ? m_lastRequestTime + 1 : m_serverTime;
    // With server time 1000, last request 990 and selection time 950, the request gets 991. A
    // selection time of 995 raises it to 995. If the last request was already at 1000, 1000 is
    // used again.
    const xcb_timestamp_t time =
        int32_t(next - m_reading->selectionTime) > 0 ? next : m_reading->selectionTime;
    m_lastRequestTime = time;
    // Removes what an earlier transfer may have left, so that only this answer can be read from
    // the property.
    xcb_delete_property(m_connection, m_window, property);
    xcb_convert_selection(m_connection, m_window, m_clipboard, target, property, time);
    // Needed because waitFor() only polls, and polling does not send buffered requests.
    xcb_flush(m_connection);

    // A refusal names no property, so target and time are what tie it to this request. A notice
    // with the current-time value is accepted too, for owners that do not repeat the request's
    // time.
    Xcb::Owned<xcb_generic_event_t> event(waitFor([&](xcb_generic_event_t *e) {
        if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
            return false;
        const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(e);
        return notify->requestor == m_window && notify->selection == m_clipboard &&
               notify->target == target &&
               (notify->property == property || notify->property == XCB_ATOM_NONE) &&
               (notify->time == time || notify->time == XCB_CURRENT_TIME);
    }));
    if (!event) {
        retireProperty(slot);
        return std::nullopt;
    }
    if (reinterpret_cast<const xcb_selection_notify_event_t *>(event.get())->property ==
        XCB_ATOM_NONE)
        return std::nullopt; // the owner refused this target

    const Xcb::Owned<xcb_get_property_reply_t> reply = Xcb::getProperty(
        m_connection, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, wordsFor(maxBytes));
    if (!reply)
        return std::nullopt;
    // The property holds no data in this case, only the announcement that chunks will follow.
    if (reply->type == m_incr) {
        // Deleting the INCR property asks for the first chunk.
        xcb_delete_property(m_connection, m_window, property);
        xcb_flush(m_connection);
        std::optional<QByteArray> value = readIncremental(property, maxBytes);
        if (!value)
            retireProperty(slot);
        return value;
    }
    const qsizetype length = xcb_get_property_value_length(reply.get());
    QByteArray bytes(static_cast<const char *>(xcb_get_property_value(reply.get())),
                     std::min(length, maxBytes));
    // Tells the owner its data has been taken and leaves the property empty for its next turn.
    xcb_delete_property(m_connection, m_window, property);
    xcb_flush(m_connection);
    return bytes;
}

// Each round waits for a new value, takes it and deletes it, until an empty chunk or maxBytes. All
// rounds share the read's one deadline.
std::optional<QByteArray> X11ClipboardReader::readIncremental(xcb_atom_t property,
                                                              qsizetype maxBytes)
{
    QByteArray result;
    for (;;) {
        Xcb::Owned<xcb_generic_event_t> event(waitFor([&](xcb_generic_event_t *e) {
            if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(e);
            // Our own deletions also raise property notices, so only new values count. The notice
            // for the announcement itself came before the selection answer and was already passed
            // over in convert().
            return notify->window == m_window && notify->atom == property &&
                   notify->state == XCB_PROPERTY_NEW_VALUE;
        }));
        if (!event)
            return std::nullopt;
        // With maxBytes 100 and 60 bytes read, 40 remain: 11 words or up to 44 bytes are fetched,
        // 40 are appended, and the limit ends the loop.
        const qsizetype room = maxBytes - result.size();
        const Xcb::Owned<xcb_get_property_reply_t> reply = Xcb::getProperty(
            m_connection, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, wordsFor(room));
        if (!reply)
            return std::nullopt;
        const qsizetype length = xcb_get_property_value_length(reply.get());
        if (length == 0) {
            xcb_delete_property(m_connection, m_window, property);
            xcb_flush(m_connection);
            return result; // a zero-length chunk ends the transfer
        }
        result.append(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      std::min(length, room));
        // Enough to decide: the owner is left to give up the rest of its transfer.
        if (result.size() >= maxBytes)
            return result;
        // Deleting the chunk asks for the next one.
        xcb_delete_property(m_connection, m_window, property);
        xcb_flush(m_connection);
    }
}
