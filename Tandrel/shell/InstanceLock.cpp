#include "shell/InstanceLock.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include "shell/AppComposition.h"

namespace {
const QString instanceLockName = QStringLiteral("com.morvik.tandrel.lock");
} // namespace

InstanceLock::Outcome InstanceLock::tryAcquire()
{
    m_path = directory() + QLatin1Char('/') + instanceLockName;
    m_lock = std::make_unique<QLockFile>(m_path);
    // Only a lock whose process is gone is stale, however long the first instance has run.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        // Like everything in the data directory, owner-only (QLockFile follows the umask).
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
        return Outcome::acquired;
    }
    return m_lock->error() == QLockFile::LockFailedError ? Outcome::heldByAnother
                                                         : Outcome::unavailable;
}

QString InstanceLock::directory()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat status;
    if (!runtime.isEmpty() && ::stat(QFile::encodeName(runtime).constData(), &status) == 0 &&
        S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 07777) == 0700)
        return runtime;
    QString directory = AppComposition::defaultDataDirectory();
    QDir().mkpath(directory);
    QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return directory;
}
