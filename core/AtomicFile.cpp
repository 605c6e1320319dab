#include "AtomicFile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace AtomicFile {

bool write(const QString &path, const QByteArray &bytes, QString *errorString)
{
    // QSaveFile::commit() flushes, fsyncs the temporary file and only then renames it over path.
    QSaveFile file(path);
    // QSaveFile often says only "Unknown error"; the system's errno says why (EFBIG, ENOSPC...).
    errno = 0;
    const auto fail = [&] {
        if (errorString)
            *errorString = errno != 0 ? qt_error_string(errno) : file.errorString();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail();
    // A new file would otherwise get 0666 minus the umask, and an old one keeps its mode.
    // The explicit flush matters: Qt 6.4's commit() renames a short file into place when the
    // buffered data fails to reach it (a full disk), destroying the old content.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        const bool failed = fail();
        file.cancelWriting();
        return failed;
    }
    if (!file.commit())
        return fail();
    // The rename itself reaches the disk only with its directory.
    const int directory =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return true;
}

} // namespace AtomicFile
