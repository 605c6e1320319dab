#pragma once

class QThreadPool;

// Reads of files the history only names, such as the image of a file entry, which may sit on a
// network mount that stopped answering. They run on a pool of their own, so a stalled read holds
// up neither Qt's shared pool nor quitting: this pool is never waited for.
namespace FileLoads {

QThreadPool *pool();

} // namespace FileLoads
