#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

#include "ClipContent.h"
#include "ClipItem.h"
#include "ThumbnailFiles.h"

class HistoryWriter;
class SearchCache;

// The clipboard history: the entries in canonical order, the size limit, and the data
// directory holding "history.json" and "images/". Used from the main thread only.
class HistoryStore : public QObject
{
    Q_OBJECT
public:
    HistoryStore(const QString &directory, qint64 maxItems, QObject *parent = nullptr);
    ~HistoryStore() override;

    const QList<ClipItem> &items() const { return m_items; }
    qint64 maxItems() const { return m_maxItems; }
    // A different value trims and saves; the same value does nothing. Not clamped.
    void setMaxItems(qint64 maxItems);
    const QString &directory() const { return m_directory; }
    QString imagesDirectory() const;
    QString historyFilePath() const;

    void load();
    // Moves a history file that load() could not read aside now rather than at the first save;
    // announced like a move at a save. Nothing to move: nothing happens.
    void setUnreadableFileAside();
    // Writes the list as it is now; a failure's reason is logged (tandrel.store) and the history
    // stays in memory for the next save. Immediately (the default): false when the file was not
    // written. In the background the call returns at once, the file follows in order (see
    // HistoryWriter), and false says only that the last write to finish had failed.
    bool save();
    void setSavesInBackground(bool background);
    // Returns once every save so far is on disk (or has failed).
    void waitForSaves();
    std::optional<QByteArray> imageData(const ClipItem &item) const;
    std::optional<QString> imageURL(const ClipItem &item) const;
    // Where the row thumbnails of image entries are kept; each goes with its entry's image file.
    // None (the default) keeps none.
    void setThumbnails(const ThumbnailFiles &thumbnails) { m_thumbnails = thumbnails; }
    const ThumbnailFiles &thumbnails() const { return m_thumbnails; }

    // None when an image's file cannot be written: an entry without its file is never recorded.
    std::optional<ClipItem> add(const ClipContent &content, const std::optional<QString> &sourceApp,
                                const QDateTime &at);
    void touch(const QUuid &id, const QDateTime &at);
    void togglePin(const QUuid &id, const QDateTime &at);
    void remove(const QUuid &id); // the design's delete(_:); delete is a C++ keyword
    void clearUnpinned();
    void clearAll();

    static const QSet<QString> &ignoredPasteboardTypes();
    static bool shouldIgnore(const QStringList &types);
    static const QString &shortcutLetterPool();
    std::optional<ClipItem> item(const QString &shortcutLetter) const;

    QList<ClipItem> search(const QString &query) const;
    static bool isSubsequence(const QString &needle, const QString &text);

signals:
    // The entries changed: after load() and after every edit, once it has been saved.
    void changed();
    // The outcome of each write of the history file, on the store's thread once it is known
    // (later than save() returns in the background).
    void saveSucceeded();
    void saveFailed(const QString &reason);
    // A history file that could not be read now lies at keptAt; it is never overwritten.
    void unreadableFileSetAside(const QString &keptAt);

private:
    friend class HistoryStoreTestAccess;

    std::optional<QString> nextShortcutLetter() const;
    void resort();
    void trim();
    void removeImageFile(const ClipItem &item);
    // Saves and announces an edit.
    void commit();
    int indexOf(const QUuid &id) const;
    bool moveUnreadableFileAside();
    // Renames path (a link itself, not its target) to path + suffix + the time; true when nothing
    // is left at path. movedTo: the new name, when something was moved.
    static bool moveAside(const QString &path, const QString &suffix, QString *movedTo = nullptr);

    QList<ClipItem> m_items;
    qint64 m_maxItems;
    QString m_directory;
    // Set when load() found a history file it could not read; the first save moves it aside.
    bool m_unreadableFileOnDisk = false;
    std::unique_ptr<HistoryWriter> m_writer;
    ThumbnailFiles m_thumbnails;
    mutable std::unique_ptr<SearchCache> m_searchCache;
};
