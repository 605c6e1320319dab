#pragma once

#include "Workspace.h"

#include <optional>

// Synthetic keystrokes into other programs.
class KeySender
{
public:
    virtual ~KeySender() = default;
    // Whether keystrokes can be sent at all (the XTEST extension is present). No prompt exists.
    virtual bool isTrusted() const = 0;
    // The paste keystroke for target (the window in front now): Ctrl+V, or Ctrl+Shift+V for
    // terminal emulators. Modifiers the user still holds are released first.
    virtual void sendPaste(const std::optional<AppWindow> &target) = 0;
    // Why no keystroke can be sent, in words for the user; empty while isTrusted().
    virtual QString unavailableReason() const { return {}; }
};

// Terminal emulators paste with Ctrl+Shift+V; Ctrl+V would insert a control character.
bool isTerminalWindowClass(const QString &windowClass, const QString &instance);
