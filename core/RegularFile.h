#pragma once

#include <QFile>
#include <QString>

#include <memory>

// Opening a file for reading that may be anything: a FIFO or a device would block the reader
// until another program writes, so only regular files are opened, and none is ever waited for.
namespace RegularFile {

enum class Links { followed, notFollowed };

// The file opened read-only, or null when it is missing, unreadable or not a regular file (and,
// with Links::notFollowed, when the path itself is a symbolic link).
std::unique_ptr<QFile> open(const QString &path, Links links = Links::followed);
// The same as a descriptor the caller closes; -1 when open() would give null.
int openDescriptor(const QString &path, Links links = Links::followed);

// Whether path is a symbolic link, or exists as something other than a regular file.
bool isLinkOrSpecial(const QString &path);

} // namespace RegularFile
