#pragma once

#include "platform/KeySender.h"

#include <xcb/xcb.h>

// The paste keystroke through the XTEST extension, on Qt's own X connection.
class X11KeySender : public KeySender
{
public:
    bool isTrusted() const override;
    void sendPaste(const std::optional<AppWindow> &target) override;
    QString unavailableReason() const override;

private:
    void releaseHeldModifiers(xcb_connection_t *c);
};
