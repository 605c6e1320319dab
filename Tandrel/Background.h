#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

// Runs work() on a thread of pool, then done(result) on the GUI thread from the event loop, and
// only while receiver still exists. The hop goes through the application object, which outlives
// every receiver, and the receiver is checked on its own thread, where it can be deleted.
template <typename Work, typename Done>
void runInBackground(QThreadPool *pool, QObject *receiver, Work work, Done done)
{
    using Result = std::invoke_result_t<Work>;
    QtConcurrent::run(pool, std::move(work))
        .then(QCoreApplication::instance(), [receiver = QPointer<QObject>(receiver),
                                             done = std::move(done)](Result result) mutable {
            // Work that finished before then() was reached would otherwise be delivered at
            // once, inside the caller that started it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [receiver, done = std::move(done), result = std::move(result)]() mutable {
                    if (receiver)
                        done(std::move(result));
                },
                Qt::QueuedConnection);
        });
}
