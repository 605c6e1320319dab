#include "X11Workspace.h"

#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeDeleter>;

PropertyReply getProperty(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property,
                          xcb_atom_t type, uint32_t longLength)
{
    return PropertyReply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, longLength), nullptr));
}

} // namespace

xcb_connection_t *X11Workspace::connection() const
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t X11Workspace::root() const
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection()));
    return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_atom_t X11Workspace::atom(const char *name) const
{
    xcb_connection_t *c = connection();
    std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t X11Workspace::activeWindow() const
{
    xcb_connection_t *c = connection();
    if (!c)
        return XCB_WINDOW_NONE;
    const PropertyReply reply =
        getProperty(c, root(), atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
}

bool X11Workspace::isOwnWindow(xcb_window_t window) const
{
    for (const QWindow *w : QGuiApplication::topLevelWindows()) {
        if (w->handle() && w->winId() == window)
            return true;
    }
    const PropertyReply pid =
        getProperty(connection(), window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
    return pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4 &&
           *static_cast<const uint32_t *>(xcb_get_property_value(pid.get())) == uint32_t(getpid());
}

std::optional<AppWindow> X11Workspace::frontmostApplication() const
{
    const xcb_window_t window = activeWindow();
    if (window == XCB_WINDOW_NONE || isOwnWindow(window))
        return std::nullopt;
    AppWindow app;
    app.window = window;
    // WM_CLASS holds two NUL-terminated strings: the instance, then the class.
    const PropertyReply wmClass =
        getProperty(connection(), window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    if (wmClass && wmClass->format == 8) {
        const QByteArray value(static_cast<const char *>(xcb_get_property_value(wmClass.get())),
                               xcb_get_property_value_length(wmClass.get()));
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
    xcb_connection_t *c = connection();
    if (!c || app.window == XCB_WINDOW_NONE)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = app.window;
    event.type = atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // source indication: a pager, so the window manager obeys
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}
