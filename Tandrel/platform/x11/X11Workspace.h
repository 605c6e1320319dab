#pragma once

#include "platform/Workspace.h"

#include <xcb/xcb.h>

// The EWMH window manager's active window, asked through Qt's own X connection. The X server
// answers these requests itself, so they cannot hang on another program.
class X11Workspace : public Workspace
{
public:
    std::optional<AppWindow> frontmostApplication() const override;
    bool isActive(const AppWindow &app) const override;
    void activate(const AppWindow &app) override;

private:
    xcb_connection_t *connection() const;
    xcb_window_t root() const;
    xcb_atom_t atom(const char *name) const;
    xcb_window_t activeWindow() const;
    bool isOwnWindow(xcb_window_t window) const;
};
