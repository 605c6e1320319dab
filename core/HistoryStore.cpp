#include "HistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

#include "HistoryFileReader.h"
#include "HistoryWriter.h"
#include "RegularFile.h"
// The constructor must see the cache complete to clean up a half-built store.
#include "SearchCache.h"

Q_LOGGING_CATEGORY(lcStore, "tandrel.store", QtInfoMsg)

namespace {

constexpr QFile::Permissions ownerOnlyDirectory =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Creates path with any missing parents, each owner-only; directories that exist stay as they are.
void createOwnerOnlyPath(const QString &path)
{
    QStringList missing;
    QString current = QDir::cleanPath(QDir(path).absolutePath());
    while (!QFileInfo::exists(current)) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString &directory : std::as_const(missing)) {
        if (!QDir().mkdir(directory, ownerOnlyDirectory))
            return;
    }
}

// A stored name is used only as a name inside images/; anything that would reach another
// directory (or the directory itself) names no image file of ours.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(QLatin1Char('/'));
}

} // namespace

HistoryStore::HistoryStore(const QString &directory, qint64 maxItems, QObject *parent)
    : QObject(parent), m_maxItems(std::max<qint64>(maxItems, 1)), m_directory(directory),
      m_writer(std::make_unique<HistoryWriter>(historyFilePath(), HistoryWriter::Mode::immediate))
{
    createOwnerOnlyPath(m_directory);
    // The history holds whatever the user copied, passwords included, however the folder came to
    // be.
    QFile::setPermissions(m_directory, ownerOnlyDirectory);
    // A linked images/ would have image files written and deleted wherever the link points.
    if (QFileInfo(imagesDirectory()).isSymLink())
        moveAside(imagesDirectory(), QStringLiteral(".unusable-"));
    createOwnerOnlyPath(imagesDirectory());
    // In the background this runs on the writer's thread; the signals are emitted on ours.
    m_writer->setOnWritten([this](bool written, const QString &error) {
        QMetaObject::invokeMethod(this, [this, written, error] {
            if (written)
                emit saveSucceeded();
            else
                emit saveFailed(error);
        });
    });
}

HistoryStore::~HistoryStore() = default;

QString HistoryStore::imagesDirectory() const
{
    return QDir(m_directory).filePath(QStringLiteral("images"));
}

QString HistoryStore::historyFilePath() const
{
    return QDir(m_directory).filePath(QStringLiteral("history.json"));
}

void HistoryStore::setMaxItems(qint64 maxItems)
{
    if (maxItems == m_maxItems)
        return;
    m_maxItems = maxItems;
    trim();
    commit();
}

void HistoryStore::load()
{
    const QString path = historyFilePath();
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return;
    // A link, a FIFO or anything else but a plain file of our own is unreadable: moved aside at
    // the first save, never followed, never waited for.
    std::optional<QList<ClipItem>> decoded;
    if (const auto file = RegularFile::open(path, RegularFile::Links::notFollowed))
        decoded = HistoryFileReader::decode(file->readAll());
    if (!decoded) {
        qCWarning(lcStore) << "cannot read" << path
                           << "; it is kept and moved aside at the next save";
        m_unreadableFileOnDisk = true;
        return;
    }

    const QDir images(imagesDirectory());
    decoded->removeIf([&images](const ClipItem &item) {
        return item.kind == ClipKind::image &&
               (!item.imageFilename || !isPlainFileName(*item.imageFilename) ||
                !QFileInfo(images.filePath(*item.imageFilename)).isFile() ||
                QFileInfo(images.filePath(*item.imageFilename)).isSymLink());
    });
    m_items = std::move(*decoded);

    // Each repair sees the letters given before it, so repaired entries never share a letter.
    for (ClipItem &item : m_items) {
        if (item.pinned && (!item.shortcutLetter || item.shortcutLetter->isEmpty() ||
                            !shortcutLetterPool().contains(*item.shortcutLetter)))
            item.shortcutLetter = nextShortcutLetter();
    }
    resort();
    trim();
    emit changed();
}

void HistoryStore::commit()
{
    save();
    emit changed();
}

bool HistoryStore::save()
{
    if (m_unreadableFileOnDisk || RegularFile::isLinkOrSpecial(historyFilePath())) {
        // Writing over a file we could not read would destroy what may be the user's only copy.
        if (!moveUnreadableFileAside()) {
            qCWarning(lcStore) << "history not saved: cannot move the unreadable"
                               << historyFilePath() << "aside";
            emit saveFailed(QStringLiteral("the unreadable file could not be moved aside"));
            return false;
        }
    }
    return m_writer->write(m_items);
}

void HistoryStore::setSavesInBackground(bool background)
{
    m_writer->setMode(background ? HistoryWriter::Mode::background
                                 : HistoryWriter::Mode::immediate);
}

void HistoryStore::waitForSaves()
{
    m_writer->waitForDone();
}

void HistoryStore::setUnreadableFileAside()
{
    if (m_unreadableFileOnDisk)
        moveUnreadableFileAside();
}

bool HistoryStore::moveUnreadableFileAside()
{
    QString movedTo;
    if (!moveAside(historyFilePath(), QStringLiteral(".unreadable-"), &movedTo))
        return false;
    m_unreadableFileOnDisk = false;
    if (!movedTo.isEmpty()) {
        qCWarning(lcStore) << "the unreadable history file is kept as" << movedTo;
        emit unreadableFileSetAside(movedTo);
    }
    return true;
}

bool HistoryStore::moveAside(const QString &path, const QString &suffix, QString *movedTo)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    const QString base =
        path + suffix + QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd'T'HHmmss'Z'");
    QString target = base;
    for (int n = 1; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    // rename(2) moves a link itself, never what it names.
    if (!QDir().rename(path, target))
        return false;
    if (movedTo)
        *movedTo = target;
    return true;
}

std::optional<QByteArray> HistoryStore::imageData(const ClipItem &item) const
{
    const std::optional<QString> path = imageURL(item);
    if (!path)
        return std::nullopt;
    const auto file = RegularFile::open(*path, RegularFile::Links::notFollowed);
    if (!file)
        return std::nullopt;
    QByteArray bytes = file->readAll();
    if (file->error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QString> HistoryStore::imageURL(const ClipItem &item) const
{
    if (item.kind != ClipKind::image || !item.imageFilename)
        return std::nullopt;
    return QDir(imagesDirectory()).filePath(*item.imageFilename);
}
