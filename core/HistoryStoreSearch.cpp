/*
 * Searches the history in two tiers: entries that match as a substring come first, then those that
 * match only as a subsequence, each tier in the list's own order. search() leaves the matching to
 * a SearchCache, made at the first query that is not empty after normalization; an empty one
 * returns the whole list.
 */
#include "HistoryStore.h"
#include "SearchCache.h"

QString ClipItem::searchableText() const
{
    QString result = text;
    if (label)
        result += u' ' + *label;
    if (sourceApp)
        result += u' ' + *sourceApp;
    return result;
}

QList<ClipItem> HistoryStore::search(const QString &query) const
{
    const SearchCache::Query normalized(SearchCache::normalizedQuery(query));
    if (normalized.isEmpty())
        return m_items;
    if (!m_searchCache)
        m_searchCache = std::make_unique<SearchCache>();
    m_searchCache->forgetMissing(m_items);

    QList<ClipItem> substringMatches;
    QList<ClipItem> subsequenceMatches;
    for (const ClipItem &item : m_items) {
        switch (m_searchCache->match(item, normalized)) {
        case SearchCache::Match::substring:
            substringMatches.append(item);
            break;
        case SearchCache::Match::subsequence:
            subsequenceMatches.append(item);
            break;
        case SearchCache::Match::none:
            break;
        }
    }
    substringMatches.append(subsequenceMatches);
    return substringMatches;
}

// Walks the text once, moving on in the needle at each equal cluster: "ace" is found in "abcde".
// Composing both sides first makes é equal however it was encoded. An empty needle matches; case
// counts.
bool HistoryStore::isSubsequence(const QString &needle, const QString &text)
{
    const QStringList needleClusters =
        SearchCache::graphemeClusters(needle.normalized(QString::NormalizationForm_C));
    const QStringList textClusters =
        SearchCache::graphemeClusters(text.normalized(QString::NormalizationForm_C));
    qsizetype next = 0;
    for (const QString &cluster : textClusters) {
        if (next == needleClusters.size())
            break;
        if (cluster == needleClusters.at(next))
            ++next;
    }
    return next == needleClusters.size();
}
