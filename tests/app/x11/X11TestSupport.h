#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

// Turns the GUI thread's event loop until ready() holds or limitMs passed. The limit is a safety
// net well below the clipboard reader's 30 s deadline, so a read that is not abandoned at once
// fails the test. ready() may itself read other X connections.
inline bool spinUntil(const std::function<bool()> &ready, int limitMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
