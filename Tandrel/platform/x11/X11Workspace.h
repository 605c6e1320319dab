#pragma once

#include "platform/Workspace.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <memory>

// The EWMH window manager's active window, asked through Qt's own X connection. The X server
// answers these requests itself, so they cannot hang on another program.
class X11Workspace : public Workspace
{
public:
    X11Workspace();
    ~X11Workspace() override;

    std::optional<AppWindow> frontmostApplication() const override;
    bool isActive(const AppWindow &app) const override;
    void activate(const AppWindow &app) override;

private:
    xcb_window_t activeWindow() const;
    bool isOwnWindow(xcb_window_t window) const;

    // Null without an X connection.
    std::unique_ptr<xcb_ewmh_connection_t> m_ewmh;
};
