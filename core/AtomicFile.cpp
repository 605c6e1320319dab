#include "AtomicFile.h"

#include <QSaveFile>

namespace AtomicFile {

bool write(const QString &path, const QByteArray &bytes)
{
    // QSaveFile::commit() flushes, fsyncs the temporary file and only then renames it over path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A new file would otherwise get 0666 minus the umask, and an old one keeps its mode.
    // The explicit flush matters: Qt 6.4's commit() renames a short file into place when the
    // buffered data fails to reach it (a full disk), destroying the old content.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace AtomicFile
