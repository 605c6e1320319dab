#include "FileLoads.h"

#include <QThreadPool>

namespace FileLoads {

QThreadPool *pool()
{
    // Never deleted: a pool's destructor waits for its threads, a stalled read among them.
    static QThreadPool *const loads = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(4);
        return created;
    }();
    return loads;
}

} // namespace FileLoads
