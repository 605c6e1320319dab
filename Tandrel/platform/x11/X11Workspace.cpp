/*
 * Finds the active window through EWMH, describes it by its WM_CLASS and asks the window manager
 * to activate it again later. m_ewmh is set only when the atoms could be fetched; without it
 * activeWindow() gives XCB_WINDOW_NONE, so no application is reported, isActive() is false and
 * activate() does nothing.
 */
#include "X11Workspace.h"

#include "platform/x11/Xcb.h"

#include <QGuiApplication>
#include <QWindow>

#include <unistd.h>

X11Workspace::X11Workspace()
{
    xcb_connection_t *c = Xcb::qtConnection();
    if (!c)
        return;
    auto ewmh = std::make_unique<xcb_ewmh_connection_t>();
    // On failure the library has already released what it allocated.
    if (xcb_ewmh_init_atoms_replies(ewmh.get(), xcb_ewmh_init_atoms(c, ewmh.get()), nullptr))
        m_ewmh = std::move(ewmh);
}

X11Workspace::~X11Workspace()
{
    // The unique_ptr frees just the struct, so what the library allocated inside it has to go
    // first.
    if (m_ewmh)
        xcb_ewmh_connection_wipe(m_ewmh.get());
}

xcb_window_t X11Workspace::activeWindow() const
{
    xcb_window_t window = XCB_WINDOW_NONE;
    if (!m_ewmh || !xcb_ewmh_get_active_window_reply(
                       m_ewmh.get(), xcb_ewmh_get_active_window(m_ewmh.get(), 0), &window, nullptr))
        return XCB_WINDOW_NONE;
    return window;
}

// Needs m_ewmh, which frontmostApplication() ensures by returning early when activeWindow() finds
// nothing.
bool X11Workspace::isOwnWindow(xcb_window_t window) const
{
    for (const QWindow *w : QGuiApplication::topLevelWindows()) {
        // handle() is tested first because winId() would create a native window for a QWindow that
        // has none.
        if (w->handle() && w->winId() == window)
            return true;
    }
    // The process id also catches windows of this process that are not among Qt's top-level
    // windows.
    uint32_t pid = 0;
    return xcb_ewmh_get_wm_pid_reply(m_ewmh.get(), xcb_ewmh_get_wm_pid(m_ewmh.get(), window), &pid,
                                     nullptr) &&
           pid == uint32_t(getpid());
}

std::optional<AppWindow> X11Workspace::frontmostApplication() const
{
    const xcb_window_t window = activeWindow();
    if (window == XCB_WINDOW_NONE || isOwnWindow(window))
        return std::nullopt;
    AppWindow app;
    app.window = window;
    // WM_CLASS holds two NUL-terminated strings: the instance, then the class. Read here rather
    // than with xcb-icccm, whose parser reads past a value that lacks its final NUL.
    xcb_connection_t *c = m_ewmh->connection;
    // The length counts 32-bit words, so at most 1024 bytes are read.
    const Xcb::Owned<xcb_get_property_reply_t> wmClass =
        Xcb::getProperty(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    if (wmClass && wmClass->format == 8) {
        const QByteArray value(static_cast<const char *>(xcb_get_property_value(wmClass.get())),
                               xcb_get_property_value_length(wmClass.get()));
        // A value of xterm, NUL, XTerm, NUL gives xterm as instance and XTerm as class. value()
        // yields an empty string for a part that is absent.
        const QList<QByteArray> parts = value.split('\0');
        app.instance = QString::fromLocal8Bit(parts.value(0));
        app.windowClass = QString::fromLocal8Bit(parts.value(1));
        app.name = app.windowClass;
    }
    return app;
}

bool X11Workspace::isActive(const AppWindow &app) const
{
    return app.window != XCB_WINDOW_NONE && activeWindow() == app.window;
}

void X11Workspace::activate(const AppWindow &app)
{
    if (!m_ewmh || app.window == XCB_WINDOW_NONE)
        return;
    // As a pager, so the window manager obeys.
    xcb_ewmh_request_change_active_window(m_ewmh.get(), 0, app.window,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                          XCB_WINDOW_NONE);
    xcb_flush(m_ewmh->connection);
}
