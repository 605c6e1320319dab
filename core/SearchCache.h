#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

#include "ClipItem.h"

// What search keeps between keystrokes: every entry's searchable text lower-cased and in NFC,
// so that a query costs a scan of the history, not a lower-casing of it. Entries are keyed by
// id and checked against the text, label and source application they were made from, so an
// edited entry is rebuilt on its next use.
//
// Characters compare as extended grapheme clusters of the NFC form. A match found by plain
// code-unit search counts only when it starts and ends on a cluster boundary of the text:
// then its clusters are exactly the query's (segmentation only looks back as far as the
// cluster in progress), and "e" is not found inside "e" + U+0301.
class SearchCache
{
public:
    enum class Match { none, substring, subsequence };

    // A normalised query, split once into the forms the scans use.
    class Query
    {
    public:
        explicit Query(const QString &normalized);
        bool isEmpty() const { return m_text.isEmpty(); }

    private:
        friend class SearchCache;
        QString m_text;
        QStringList m_clusters;
        // Set when every character fits in Latin-1; only then can a Latin-1 text match.
        std::optional<QByteArray> m_latin1;
        QList<QByteArray> m_latin1Clusters;
    };

    // The form both sides are compared in: Unicode default lower-casing, then NFC.
    static QString normalized(const QString &text);
    // The query with white space and line breaks trimmed at both ends, then normalised.
    static QString normalizedQuery(const QString &query);
    // Whether each position 0..size of the text is an extended grapheme cluster boundary.
    // Qt's segmenter, with pairs of regional indicators (flags) mended: Qt 6.4 splits a flag
    // that follows an emoji into two clusters.
    static std::vector<bool> clusterBoundaries(QStringView text);
    // The clusters of a text in NFC, each as its code units.
    static QStringList graphemeClusters(const QString &nfcText);

    Match match(const ClipItem &item, const Query &query);
    // Drops what is kept for entries that are no longer in the list.
    void forgetMissing(const QList<ClipItem> &items);
    qsizetype size() const { return m_entries.size(); }

private:
    struct Entry
    {
        QString text;
        std::optional<QString> label;
        std::optional<QString> sourceApp;
        // Latin-1 bytes when every character fits (most texts: half the memory, byte scans).
        QByteArray latin1;
        QString wide;
        bool isLatin1 = false;
        // Only for texts with clusters of several code units other than CR LF: whether each
        // position 0..size is a cluster boundary.
        std::vector<bool> boundaries;

        bool isBoundary(qsizetype position) const;
    };

    static Entry makeEntry(const ClipItem &item);
    static bool sharesInputs(const Entry &entry, const ClipItem &item);
    const Entry &entry(const ClipItem &item);

    QHash<QUuid, Entry> m_entries;
};
