#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string_view>

// Small pieces every user of xcb needs: owning replies and events, Qt's own connection, the root
// window and atoms by name.
namespace Xcb {

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};

// A reply, event, error or array xcb allocated with malloc and hands over to the caller.
template <typename T> using Owned = std::unique_ptr<T, FreeDeleter>;

// The connection of Qt's xcb platform, or null on any other platform or without an application.
xcb_connection_t *qtConnection();

// The root window of the connection's screen screenNumber (its first screen by default).
xcb_window_t rootWindow(xcb_connection_t *c, int screenNumber = 0);

// XCB_ATOM_NONE when the server does not answer.
xcb_atom_t internAtom(xcb_connection_t *c, std::string_view name);

// The first longLength 32-bit words of window's property (of type, or XCB_GET_PROPERTY_TYPE_ANY);
// null when the server does not answer.
Owned<xcb_get_property_reply_t> getProperty(xcb_connection_t *c, xcb_window_t window,
                                            xcb_atom_t property, xcb_atom_t type,
                                            uint32_t longLength);

// A round trip: every request sent before it has been processed when it returns.
void sync(xcb_connection_t *c);

} // namespace Xcb
