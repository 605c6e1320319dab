#pragma once

#include <QString>

#include <memory>

#include "platform/HotKeyBackend.h"
#include "platform/KeySender.h"
#include "platform/LoginItems.h"
#include "platform/Notifier.h"
#include "platform/Pasteboard.h"
#include "platform/SystemLog.h"
#include "platform/Workspace.h"

// Everything the application needs from the desktop it runs on, made by one backend's factory
// (createX11Platform()) or from fakes in the tests. The application takes ownership.
struct PlatformServices
{
    std::unique_ptr<SystemLog> systemLog;
    std::unique_ptr<Pasteboard> pasteboard;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<KeySender> keySender;
    std::unique_ptr<LoginItems> loginItems;
    std::unique_ptr<HotKeyBackend> hotKeyBackend;
    std::unique_ptr<Notifier> notifier;
    // The display-capture tool; empty finds tandrel-screencapture beside the executable, then in
    // PATH.
    QString captureProgram;
};
