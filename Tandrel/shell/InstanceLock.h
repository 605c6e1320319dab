#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// The single-instance lock, held from a successful tryAcquire() until destruction. The lock file
// is owner-only wherever it lives.
class InstanceLock
{
public:
    enum class Outcome {
        acquired,
        heldByAnother, // a live process holds it
        unavailable,   // no lock can be taken here (an unwritable directory, say)
    };

    Outcome tryAcquire();
    QString path() const { return m_path; }

    // $XDG_RUNTIME_DIR when it is a directory of this user with mode 0700 (another user could
    // create the lock in any other), else the data directory.
    static QString directory();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
