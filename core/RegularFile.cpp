/*
 * Opens a path only if it turns out to be a regular file. The descriptor is opened first without
 * blocking, then checked, and can be wrapped in a QFile that owns it.
 */
#include "RegularFile.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

int openDescriptor(const QString &path, Links links)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (links == Links::notFollowed)
        flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0)
        return -1;
    struct stat status;
    // Checking the descriptor rather than the path means the file tested is the file opened.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::unique_ptr<QFile> open(const QString &path, Links links)
{
    const int fd = openDescriptor(path, links);
    if (fd < 0)
        return nullptr;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

bool isLinkOrSpecial(const QString &path)
{
    // exists() follows links, so a dangling link is caught only by isSymLink().
    const QFileInfo info(path);
    return info.isSymLink() || (info.exists() && !info.isFile());
}

} // namespace RegularFile
