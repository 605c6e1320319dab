#pragma once

#include <QByteArray>
#include <QString>

// Whole-file replacement for the history's files: readers see either the old content or the
// new, never a mix, and the data is on disk before the new name appears.
namespace AtomicFile {

// Writes bytes to path owner-only (0600, whatever the umask) through a temporary file in the same
// directory that is flushed, synced and renamed over path. False when any step fails; path is
// then left as it was, and errorString (when given) tells why.
bool write(const QString &path, const QByteArray &bytes, QString *errorString = nullptr);

} // namespace AtomicFile
