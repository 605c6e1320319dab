#pragma once

#include "Workspace.h"

#include <QObject>

#include <optional>

// Synthetic keystrokes into other programs.
class KeySender : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Whether keystrokes can be sent now (X11: the XTEST extension is present; no prompt exists
    // there). Where the desktop asks the user first, false until it has said yes.
    virtual bool isTrusted() const = 0;
    // The paste keystroke for target (the window in front now): Ctrl+V, or Ctrl+Shift+V for
    // terminal emulators. Modifiers the user still holds are released first.
    virtual void sendPaste(const std::optional<AppWindow> &target) = 0;
    // Why no keystroke can be sent, in words for the user; empty while isTrusted() and while the
    // answer is still to come.
    virtual QString unavailableReason() const { return {}; }
    // Asks the desktop for the right to send keystrokes where it asks the user first; the answer
    // comes through availabilityChanged(). Nothing where no one is asked.
    virtual void requestAccess() {}

signals:
    // isTrusted() or unavailableReason() changed.
    void availabilityChanged();
};

// Terminal emulators paste with Ctrl+Shift+V; Ctrl+V would insert a control character.
bool isTerminalWindowClass(const QString &windowClass, const QString &instance);
