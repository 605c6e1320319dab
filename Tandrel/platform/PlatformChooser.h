#pragma once

#include <QByteArray>
#include <QString>

#include "platform/PlatformServices.h"

// Which desktop services Tandrel uses, decided from the session before the application object
// exists, because the X11 services need Qt's xcb platform.
struct PlatformChoice
{
    enum class Backend { wayland, x11, none };
    Backend backend = Backend::none;
    // Where Qt must run, set in QT_QPA_PLATFORM before QApplication; empty leaves Qt's choice.
    QByteArray qtPlatform;
    // One log line: the backend and why, or, with none, what is missing.
    QString description;
};

// Wayland session (WAYLAND_DISPLAY) whose compositor offers a data-control protocol: every service
// through Wayland, Qt on its wayland plugin; else DISPLAY: X11; else none.
// Asks the compositor over a short-lived connection of its own.
PlatformChoice choosePlatform();

// The services of choice, once the application object exists. On failure the pasteboard is
// missing and error says why.
PlatformServices createPlatform(const PlatformChoice &choice, QString *error);
