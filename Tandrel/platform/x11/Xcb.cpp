/*
 * Wraps xcb's request and reply pairs so that each call blocks for its answer and frees it through
 * Owned. Errors are not fetched, so a failed request shows only as a null reply.
 */
#include "platform/x11/Xcb.h"

#include <QGuiApplication>

namespace Xcb {

xcb_connection_t *qtConnection()
{
    const auto *x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t *c, int screenNumber)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Stops when the screens run out, so a number past the last one gives XCB_WINDOW_NONE.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_atom_t internAtom(xcb_connection_t *c, std::string_view name)
{
    // The 0 asks the server to create the atom if the name is new.
    const Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

Owned<xcb_get_property_reply_t> getProperty(xcb_connection_t *c, xcb_window_t window,
                                            xcb_atom_t property, xcb_atom_t type,
                                            uint32_t longLength)
{
    return Owned<xcb_get_property_reply_t>(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, longLength), nullptr));
}

void sync(xcb_connection_t *c)
{
    // Requests of one connection are processed in order, so any reply proves that the earlier ones
    // are done.
    const Owned<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace Xcb
