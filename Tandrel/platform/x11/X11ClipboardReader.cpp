#include "X11ClipboardReader.h"

#include "platform/ClipboardTypes.h"

#include <QDeadlineTimer>

#include <cstdlib>
#include <memory>

#include <poll.h>

namespace {

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

} // namespace

X11ClipboardReader::X11ClipboardReader(const QByteArray &displayName, int timeoutMs,
                                       qint64 maxBytes)
    : m_displayName(displayName), m_timeoutMs(timeoutMs), m_maxBytes(maxBytes)
{
}

X11ClipboardReader::~X11ClipboardReader()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11ClipboardReader::connectToServer()
{
    if (m_connection)
        return true;
    int screenNumber = 0;
    xcb_connection_t *c =
        xcb_connect(m_displayName.isEmpty() ? nullptr : m_displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return false;
    }
    m_connection = c;
    m_window = xcb_generate_id(c);
    const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    // Never mapped: it only receives the converted data as a property.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, it.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, it.data->root_visual,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    m_clipboard = atom(QStringLiteral("CLIPBOARD"));
    m_property = atom(QStringLiteral("TANDREL_SELECTION"));
    m_targets = atom(QStringLiteral("TARGETS"));
    m_incr = atom(QStringLiteral("INCR"));
    return true;
}

xcb_atom_t X11ClipboardReader::atom(const QString &name)
{
    const auto it = m_atoms.constFind(name);
    if (it != m_atoms.constEnd())
        return *it;
    const QByteArray latin = name.toUtf8();
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, latin.size(), latin.constData()), nullptr));
    if (!reply)
        return XCB_ATOM_NONE;
    m_atoms.insert(name, reply->atom);
    m_names.insert(reply->atom, name);
    return reply->atom;
}

QString X11ClipboardReader::atomName(xcb_atom_t atom)
{
    const auto it = m_names.constFind(atom);
    if (it != m_names.constEnd())
        return *it;
    XcbReply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr));
    if (!reply)
        return {};
    const QString name = QString::fromUtf8(xcb_get_atom_name_name(reply.get()),
                                           xcb_get_atom_name_name_length(reply.get()));
    m_names.insert(atom, name);
    m_atoms.insert(name, atom);
    return name;
}

xcb_window_t X11ClipboardReader::selectionOwner()
{
    XcbReply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
    return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
}

void X11ClipboardReader::beginJob()
{
    m_jobTypes.reset();
    m_jobFailed = !connectToServer();
    m_jobOwner = m_jobFailed ? xcb_window_t(XCB_WINDOW_NONE) : selectionOwner();
}

bool X11ClipboardReader::endJob()
{
    if (m_jobFailed)
        return false;
    return selectionOwner() == m_jobOwner;
}

QStringList X11ClipboardReader::types()
{
    if (m_jobTypes)
        return *m_jobTypes;
    QStringList names;
    if (m_jobFailed || m_jobOwner == XCB_WINDOW_NONE)
        return names;
    xcb_atom_t type = XCB_ATOM_NONE;
    const std::optional<QByteArray> value = convert(m_targets, &type);
    if (!value)
        return names;
    const auto *atoms = reinterpret_cast<const xcb_atom_t *>(value->constData());
    const qsizetype count = value->size() / qsizetype(sizeof(xcb_atom_t));
    // Ask for every unknown name at once rather than one round trip each.
    QList<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> pending;
    for (qsizetype i = 0; i < count; ++i) {
        if (!m_names.contains(atoms[i]))
            pending.append({atoms[i], xcb_get_atom_name(m_connection, atoms[i])});
    }
    for (const auto &[a, cookie] : pending) {
        XcbReply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(m_connection, cookie, nullptr));
        if (!reply)
            continue;
        const QString name = QString::fromUtf8(xcb_get_atom_name_name(reply.get()),
                                               xcb_get_atom_name_name_length(reply.get()));
        m_names.insert(a, name);
        m_atoms.insert(name, a);
    }
    for (qsizetype i = 0; i < count; ++i) {
        const QString name = m_names.value(atoms[i]);
        if (!name.isEmpty() && !ClipboardTypes::isMetaTarget(name) && !names.contains(name))
            names.append(name);
    }
    m_jobTypes = names;
    return names;
}

std::optional<QByteArray> X11ClipboardReader::data(const QString &type)
{
    if (m_jobFailed || m_jobOwner == XCB_WINDOW_NONE || ClipboardTypes::isMetaTarget(type))
        return std::nullopt;
    const xcb_atom_t target = atom(type);
    if (target == XCB_ATOM_NONE)
        return std::nullopt;
    return convert(target);
}

void X11ClipboardReader::discardPendingEvents()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
        std::free(event);
}

xcb_generic_event_t *X11ClipboardReader::waitFor(uint8_t responseType, xcb_atom_t target)
{
    const QDeadlineTimer deadline(m_timeoutMs);
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            const uint8_t kind = event->response_type & 0x7f;
            if (kind == responseType && kind == XCB_SELECTION_NOTIFY) {
                auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(event);
                if (notify->requestor == m_window && notify->selection == m_clipboard &&
                    notify->target == target)
                    return event;
            } else if (kind == responseType && kind == XCB_PROPERTY_NOTIFY) {
                auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
                if (notify->window == m_window && notify->atom == m_property &&
                    notify->state == XCB_PROPERTY_NEW_VALUE)
                    return event;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(m_connection))
            return nullptr;
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0)
            return nullptr;
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        ::poll(&fd, 1, int(remaining));
    }
}

std::optional<QByteArray> X11ClipboardReader::convert(xcb_atom_t target, xcb_atom_t *type)
{
    // A late answer to an earlier, timed-out request must not be taken for this one.
    discardPendingEvents();
    xcb_delete_property(m_connection, m_window, m_property);
    xcb_convert_selection(m_connection, m_window, m_clipboard, target, m_property,
                          XCB_CURRENT_TIME);
    xcb_flush(m_connection);

    std::unique_ptr<xcb_generic_event_t, FreeDeleter> event(waitFor(XCB_SELECTION_NOTIFY, target));
    if (!event) {
        m_jobFailed = true;
        return std::nullopt;
    }
    const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event.get());
    if (notify->property == XCB_ATOM_NONE)
        return std::nullopt; // the owner refused this target

    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                         uint32_t(m_maxBytes / 4 + 1)),
        nullptr));
    if (!reply)
        return std::nullopt;
    if (type)
        *type = reply->type;
    if (reply->type == m_incr) {
        // Deleting the INCR property (done above by get_property) asks for the first chunk.
        xcb_flush(m_connection);
        return readIncremental();
    }
    if (reply->bytes_after > 0)
        return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
}

std::optional<QByteArray> X11ClipboardReader::readIncremental()
{
    QByteArray result;
    for (;;) {
        std::unique_ptr<xcb_generic_event_t, FreeDeleter> event(
            waitFor(XCB_PROPERTY_NOTIFY, XCB_ATOM_NONE));
        if (!event) {
            m_jobFailed = true;
            return std::nullopt;
        }
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                             uint32_t(m_maxBytes / 4 + 1)),
            nullptr));
        xcb_flush(m_connection);
        if (!reply)
            return std::nullopt;
        const int length = xcb_get_property_value_length(reply.get());
        if (length == 0)
            return result; // a zero-length chunk ends the transfer
        if (result.size() + length > m_maxBytes) {
            // Past the caller's limits: the owner is left to time out its transfer.
            xcb_delete_property(m_connection, m_window, m_property);
            xcb_flush(m_connection);
            return std::nullopt;
        }
        result.append(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
    }
}
