#include "X11Pasteboard.h"

#include "LogCategories.h"
#include "QtServerTime.h"
#include "X11ClipboardReader.h"
#include "platform/x11/Xcb.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

X11Pasteboard::X11Pasteboard(const QByteArray &displayName, QObject *parent) : Pasteboard(parent)
{
    m_qtConnection = Xcb::qtConnection();
    if (m_qtConnection) {
        m_clipboard = Xcb::internAtom(m_qtConnection, "CLIPBOARD");
        m_serverTime = std::make_unique<QtServerTime>(m_qtConnection);
    }

    X11ClipboardReader::Hooks hooks;
    hooks.seen = [this](qint64 changeCount) {
        QMetaObject::invokeMethod(
            this,
            [this, changeCount] {
                m_changeCount = std::max(m_changeCount, changeCount);
                emit changed();
            },
            Qt::QueuedConnection);
    };
    hooks.done = [this](const PasteboardChange &change) {
        QMetaObject::invokeMethod(
            this,
            [this, change] {
                m_changes.add(change);
                emit changed();
            },
            Qt::QueuedConnection);
    };
    m_reader = std::make_unique<X11ClipboardReader>(
        displayName.isEmpty() ? qgetenv("DISPLAY") : displayName, std::move(hooks));
    if (m_qtConnection) {
        const xcb_setup_t *setup = xcb_get_setup(m_qtConnection);
        m_reader->setOwnClient(setup->resource_id_base, setup->resource_id_mask);
    }
}

// The reader stops without waiting for any owner; results still queued die with this object.
X11Pasteboard::~X11Pasteboard() = default;

void X11Pasteboard::setReadJob(ReadJob job)
{
    m_reader->setReadJob(std::move(job));
}

std::optional<PasteboardChange> X11Pasteboard::takeChange(qint64 changeCount)
{
    return m_changes.take(changeCount);
}

void X11Pasteboard::write(QMimeData *data)
{
    if (claim(data))
        markOwnWrite();
    else
        qCWarning(lcRecorder) << "the clipboard could not be taken for the pasted entry: another "
                                 "program took it at the same moment";
}

void X11Pasteboard::clear()
{
    if (claim(nullptr))
        markOwnWrite();
    else
        qCWarning(lcRecorder) << "the clipboard could not be emptied";
}

bool X11Pasteboard::claim(QMimeData *data)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!m_qtConnection) {
        data ? clipboard->setMimeData(data, QClipboard::Clipboard)
             : clipboard->clear(QClipboard::Clipboard);
        return false;
    }
    // Qt would claim with its own last-seen time, which an owner change it has not handled yet
    // makes too old; and once Qt sees that change it deletes data, so a second claim is no option.
    m_serverTime->refresh();
    data ? clipboard->setMimeData(data, QClipboard::Clipboard)
         : clipboard->clear(QClipboard::Clipboard);
    // Qt reports owning the clipboard from the moment it was asked to, so the server decides.
    return ownerIsOurs(data == nullptr);
}

bool X11Pasteboard::ownerIsOurs(bool none)
{
    const Xcb::Owned<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        m_qtConnection, xcb_get_selection_owner(m_qtConnection, m_clipboard), nullptr));
    if (!reply)
        return false;
    if (none)
        return reply->owner == XCB_WINDOW_NONE;
    const xcb_setup_t *setup = xcb_get_setup(m_qtConnection);
    return reply->owner != XCB_WINDOW_NONE &&
           (reply->owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

void X11Pasteboard::markOwnWrite()
{
    if (!m_qtConnection || !m_reader->isConnected())
        return;
    // Sent on the connection that claimed the selection, so it reaches the reader after the
    // claim's owner notice, before anything this process does next.
    xcb_client_message_event_t marker{};
    marker.response_type = XCB_CLIENT_MESSAGE;
    marker.format = 32;
    marker.window = m_reader->markerWindow();
    marker.type = m_reader->ownWriteMarker();
    xcb_send_event(m_qtConnection, 0, marker.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&marker));
    xcb_flush(m_qtConnection);
}
