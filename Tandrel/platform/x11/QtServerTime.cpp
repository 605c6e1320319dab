#include "QtServerTime.h"

#include "platform/x11/Xcb.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

QtServerTime::QtServerTime(xcb_connection_t *qtConnection) : m_connection(qtConnection)
{
    m_root = Xcb::rootWindow(m_connection);
    m_property = Xcb::internAtom(m_connection, "TANDREL_SERVER_TIME");
    QCoreApplication::instance()->installNativeEventFilter(this);
}

QtServerTime::~QtServerTime()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool QtServerTime::refresh(int limitMs)
{
    if (m_loop || m_root == XCB_WINDOW_NONE || m_property == XCB_ATOM_NONE)
        return false;
    // Qt selects property changes on the root window and takes the time of each; an empty
    // append changes nothing, and the delete leaves the root as it was.
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_root, m_property, XCB_ATOM_INTEGER,
                        32, 0, nullptr);
    xcb_delete_property(m_connection, m_root, m_property);
    xcb_flush(m_connection);

    QEventLoop loop;
    m_loop = &loop;
    m_seen = false;
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    // User input and sockets (D-Bus calls) wait for the end of the write.
    loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    m_loop = nullptr;
    return m_seen;
}

bool QtServerTime::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_loop || m_seen || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
    if (notify->window == m_root && notify->atom == m_property) {
        m_seen = true;
        // Qt takes the event's time as soon as this filter returns; the loop ends after that.
        m_loop->quit();
    }
    return false;
}
