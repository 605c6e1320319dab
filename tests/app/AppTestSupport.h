#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

// Runs the event loop until done() holds or the bound passes; the caller asserts afterwards.
template <typename Predicate> void processEventsUntil(Predicate done, int boundMs = 5000)
{
    QDeadlineTimer deadline(boundMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
