/*
 * Applies edits to the in-memory history and keeps the image files in step with it. An edit
 * changes m_items, calls resort() where times or pins changed, and ends in commit(), which saves
 * and announces the list. The canonical order is unpinned entries by latest use, newest first,
 * then pinned entries by pin time, oldest first. trim() finds its victims by position, so it must
 * run after resort(). An edit given an unknown id returns before anything is saved or announced.
 */
#include "HistoryStore.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>
#include <limits>

#include "AtomicFile.h"

Q_DECLARE_LOGGING_CATEGORY(lcStore)

int HistoryStore::indexOf(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).id == id)
            return int(i);
    }
    return -1;
}

std::optional<ClipItem> HistoryStore::add(const ClipContent &content,
                                          const std::optional<QString> &sourceApp,
                                          const QDateTime &at)
{
    const QString contentHash = content.contentHash();
    const auto sameContent = [&contentHash](const ClipItem &item) {
        return item.contentHash == contentHash;
    };

    // Content already in the list, pinned or not, is refreshed rather than added twice: no second
    // image file is written, and an absent sourceApp leaves the recorded one alone.
    const auto existing = std::find_if(m_items.begin(), m_items.end(), sameContent);
    if (existing != m_items.end()) {
        existing->lastUsedAt = at;
        if (sourceApp)
            existing->sourceApp = sourceApp;
        resort();
        commit();
        // resort() moves entries, so existing may now point at a different one; the hash finds the
        // right entry again.
        return *std::find_if(m_items.cbegin(), m_items.cend(), sameContent);
    }

    ClipItem item;
    item.kind = content.kind();
    switch (content.kind()) {
    case ClipKind::text:
        item.text = content.text();
        break;
    case ClipKind::image: {
        // The file gets a UUID of its own, separate from the entry's id.
        const QString name = formatHistoryUuid(QUuid::createUuid()) + QStringLiteral(".png");
        const QString path = QDir(imagesDirectory()).filePath(name);
        QString error;
        // Written before the list is touched, so a failure returns with the history unchanged.
        if (!AtomicFile::write(path, content.data(), &error)) {
            qCWarning(lcStore).noquote()
                << "image not recorded: cannot write" << path << ":" << error;
            return std::nullopt;
        }
        item.imageFilename = name;
        item.label = content.label();
        break;
    }
    case ClipKind::file:
        item.text = content.paths().join(QLatin1Char('\n'));
        break;
    }
    item.id = QUuid::createUuid();
    item.contentHash = contentHash;
    item.createdAt = at;
    item.lastUsedAt = at;
    item.sourceApp = sourceApp;
    item.byteSize = content.byteSize();

    // The list takes a copy, so item can still be returned after resort() and trim() have moved
    // entries about.
    m_items.append(item);
    resort();
    trim();
    commit();
    return item;
}

void HistoryStore::touch(const QUuid &id, const QDateTime &at)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    m_items[index].lastUsedAt = at;
    resort();
    commit();
}

void HistoryStore::togglePin(const QUuid &id, const QDateTime &at)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    // This reference is good only until resort() moves the entries.
    ClipItem &item = m_items[index];
    item.pinned = !item.pinned;
    if (item.pinned) {
        item.pinnedAt = at;
        // Drawn while the entry still holds any old letter, so that letter counts as taken.
        item.shortcutLetter = nextShortcutLetter();
    } else {
        // pinnedAt and the letter go together, which frees the letter for a later pin.
        item.pinnedAt.reset();
        item.shortcutLetter.reset();
    }
    resort();
    commit();
}

void HistoryStore::remove(const QUuid &id)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    // The file goes first, since its name is lost once the entry leaves the list.
    removeImageFile(m_items.at(index));
    m_items.removeAt(index);
    commit();
}

void HistoryStore::clearUnpinned()
{
    for (const ClipItem &item : std::as_const(m_items)) {
        if (!item.pinned)
            removeImageFile(item);
    }
    m_items.removeIf([](const ClipItem &item) { return !item.pinned; });
    commit();
}

void HistoryStore::clearAll()
{
    for (const ClipItem &item : std::as_const(m_items))
        removeImageFile(item);
    m_items.clear();
    commit();
}

// Rebuilds the canonical order in three stable steps, so entries with equal times keep their
// relative order. Unpinned entries last used at 10:01 and 10:05 and pins made at 9:30 and 9:00 end
// up as 10:05, 10:01, 9:00, 9:30.
void HistoryStore::resort()
{
    const auto firstPinned = std::stable_partition(
        m_items.begin(), m_items.end(), [](const ClipItem &item) { return !item.pinned; });
    std::stable_sort(m_items.begin(), firstPinned, [](const ClipItem &a, const ClipItem &b) {
        return a.lastUsedAt > b.lastUsedAt;
    });
    // A pinned entry without a pin time sorts ahead of the other pins.
    const auto pinnedKey = [](const ClipItem &item) {
        return item.pinnedAt ? item.pinnedAt->toMSecsSinceEpoch()
                             : std::numeric_limits<qint64>::min();
    };
    std::stable_sort(
        firstPinned, m_items.end(),
        [&pinnedKey](const ClipItem &a, const ClipItem &b) { return pinnedKey(a) < pinnedKey(b); });
}

// Drops unpinned entries from the least recently used upwards until the limit is met; pins are
// never dropped. With a limit of 3, two unpinned entries and three pins, the older unpinned one
// goes and four entries remain, one over the limit.
void HistoryStore::trim()
{
    if (m_maxItems >= m_items.size())
        return;
    const auto firstPinned = std::find_if(m_items.cbegin(), m_items.cend(),
                                          [](const ClipItem &item) { return item.pinned; });
    // The most recently used unpinned entry always stays, even when the pins alone fill the list.
    for (qsizetype unpinned = firstPinned - m_items.cbegin(); unpinned >= 2; --unpinned) {
        removeImageFile(m_items.at(unpinned - 1));
        m_items.removeAt(unpinned - 1);
        if (m_maxItems >= m_items.size())
            return;
    }
}

// The result of deleting the file is ignored, so a file that is already gone does not stop the
// edit.
void HistoryStore::removeImageFile(const ClipItem &item)
{
    if (item.kind == ClipKind::image && item.imageFilename) {
        QFile::remove(QDir(imagesDirectory()).filePath(*item.imageFilename));
        m_thumbnails.remove(*item.imageFilename);
    }
}

const QSet<QString> &HistoryStore::ignoredPasteboardTypes()
{
    static const QSet<QString> types{
        QStringLiteral("org.nspasteboard.ConcealedType"),
        QStringLiteral("org.nspasteboard.TransientType"),
        QStringLiteral("org.nspasteboard.AutoGeneratedType"),
        QStringLiteral("com.agilebits.onepassword"),
        QStringLiteral("com.typeit4me.clipping"),
        // The hidden marker that Linux clipboard tools and scripts set on a transient copy.
        QStringLiteral("application/x-copyq-hidden"),
    };
    return types;
}

// One listed type among those offered is enough; the comparison is exact, including case.
bool HistoryStore::shouldIgnore(const QStringList &types)
{
    const QSet<QString> &ignored = ignoredPasteboardTypes();
    return std::any_of(types.cbegin(), types.cend(),
                       [&ignored](const QString &type) { return ignored.contains(type); });
}

const QString &HistoryStore::shortcutLetterPool()
{
    static const QString pool = QStringLiteral("abdefghijklmnoprstuvwxyz");
    return pool;
}

// Picks at random among the pool's letters that no entry holds. With all 24 in use it returns
// nothing, and the new pin goes without a letter.
std::optional<QString> HistoryStore::nextShortcutLetter() const
{
    QSet<QString> taken;
    for (const ClipItem &item : m_items) {
        if (item.shortcutLetter)
            taken.insert(*item.shortcutLetter);
    }
    QStringList free;
    for (const QChar letter : shortcutLetterPool()) {
        if (!taken.contains(QString(letter)))
            free.append(QString(letter));
    }
    if (free.isEmpty())
        return std::nullopt;
    return free.at(QRandomGenerator::system()->bounded(quint32(free.size())));
}

std::optional<ClipItem> HistoryStore::item(const QString &shortcutLetter) const
{
    // Letters are handed out in lower case, so "A" finds the entry holding "a".
    const QString lowered = shortcutLetter.toLower();
    for (const ClipItem &item : m_items) {
        if (item.shortcutLetter && *item.shortcutLetter == lowered)
            return item;
    }
    return std::nullopt;
}
