#include "SearchCache.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

bool isTrimmedSpace(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 0x09 && u <= 0x0D) || u == 0x85)
        return true;
    const QChar::Category category = c.category();
    return category == QChar::Separator_Space || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

char32_t codePointBefore(QStringView text, qsizetype &position)
{
    const QChar low = text.at(--position);
    if (low.isLowSurrogate() && position > 0 && text.at(position - 1).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(--position), low);
    return low.unicode();
}

char32_t codePointAt(QStringView text, qsizetype &position)
{
    const QChar high = text.at(position++);
    if (high.isHighSurrogate() && position < text.size() && text.at(position).isLowSurrogate())
        return QChar::surrogateToUcs4(high, text.at(position++));
    return high.unicode();
}

// Unicode's Cased: letters with case (Qt has no property for the few others).
bool isCased(char32_t c)
{
    return QChar::isLower(c) || QChar::isUpper(c) || QChar::isTitleCase(c);
}

// Unicode's Case_Ignorable: marks, format and modifier characters, and the apostrophes, full
// stops and colons that may stand inside a word.
bool isCaseIgnorable(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Letter_Modifier:
    case QChar::Symbol_Modifier:
        return true;
    default:
        break;
    }
    switch (c) {
    case 0x0027:
    case 0x002E:
    case 0x003A:
    case 0x00B7:
    case 0x0387:
    case 0x055F:
    case 0x05F4:
    case 0x2018:
    case 0x2019:
    case 0x2024:
    case 0x2027:
    case 0xFE13:
    case 0xFE52:
    case 0xFE55:
    case 0xFF07:
    case 0xFF0E:
    case 0xFF1A:
        return true;
    default:
        return false;
    }
}

// The Final_Sigma condition: a cased letter before the sigma and none after it, either side
// skipping case-ignorable characters.
bool isFinalSigma(QStringView text, qsizetype sigma)
{
    bool casedBefore = false;
    for (qsizetype position = sigma; position > 0;) {
        const char32_t c = codePointBefore(text, position);
        if (!isCaseIgnorable(c)) {
            casedBefore = isCased(c);
            break;
        }
    }
    if (!casedBefore)
        return false;
    for (qsizetype position = sigma + 1; position < text.size();) {
        const char32_t c = codePointAt(text, position);
        if (!isCaseIgnorable(c))
            return !isCased(c);
    }
    return true;
}

// Unicode default lower-casing. Qt maps each character alone, which is right for all but the
// capital sigma: at the end of a word it becomes the final form U+03C2.
QString lowerCased(const QString &text)
{
    constexpr QChar capitalSigma(0x03A3);
    qsizetype sigma = text.indexOf(capitalSigma);
    if (sigma < 0)
        return text.toLower();
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    for (; sigma >= 0; sigma = text.indexOf(capitalSigma, from)) {
        result += text.mid(from, sigma - from).toLower();
        result += isFinalSigma(text, sigma) ? QChar(0x03C2) : QChar(0x03C3);
        from = sigma + 1;
    }
    result += text.mid(from).toLower();
    return result;
}

bool sameString(const QString &a, const QString &b)
{
    // The kept copy shares the entry's buffer until the entry changes, so this is usually a
    // pointer comparison rather than a comparison of up to half a megabyte.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool sameString(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a.has_value() == b.has_value() && (!a || sameString(*a, *b));
}

bool sameBuffer(const QString &a, const QString &b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}

bool sameBuffer(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a.has_value() == b.has_value() && (!a || sameBuffer(*a, *b));
}

// First occurrence of needle in haystack at or after from, or -1.
qsizetype findBytes(const char *haystack, qsizetype size, const char *needle, qsizetype length,
                    qsizetype from)
{
    if (length == 0)
        return from <= size ? from : -1;
    if (from + length > size)
        return -1;
    if (length == 1) {
        const void *hit = std::memchr(haystack + from, needle[0], size_t(size - from));
        return hit ? static_cast<const char *>(hit) - haystack : -1;
    }
    const qsizetype lastStart = size - length;
    qsizetype i = from;
#ifdef __SSE2__
    // Sixteen candidate starts at a time, filtered on the needle's first and last byte, which
    // rejects almost every position even for needles made of common letters.
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[length - 1]);
    for (; i + 15 <= lastStart; i += 16) {
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i *>(haystack + i));
        const __m128i tail =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(haystack + i + length - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(head, first), _mm_cmpeq_epi8(tail, last))));
        while (mask != 0) {
            const int bit = __builtin_ctz(mask);
            if (std::memcmp(haystack + i + bit + 1, needle + 1, size_t(length - 2)) == 0)
                return i + bit;
            mask &= mask - 1;
        }
    }
#endif
    for (; i <= lastStart; ++i) {
        if (haystack[i] == needle[0] &&
            std::memcmp(haystack + i + 1, needle + 1, size_t(length - 1)) == 0)
            return i;
    }
    return -1;
}

// The first occurrence at or after from that begins and ends on cluster boundaries.
template <typename Find, typename Boundary>
qsizetype findAligned(qsizetype from, qsizetype length, Find find, Boundary isBoundary)
{
    for (qsizetype at = find(from); at >= 0; at = find(at + 1)) {
        if (isBoundary(at) && isBoundary(at + length))
            return at;
    }
    return -1;
}

// Walks the text once, cluster by cluster: each needle cluster is matched at its earliest
// aligned occurrence after the previous one, which is what a character-wise walk does.
template <typename Cluster, typename FindFrom, typename Boundary>
bool isAlignedSubsequence(const QList<Cluster> &clusters, FindFrom find, Boundary isBoundary)
{
    qsizetype position = 0;
    for (const Cluster &cluster : clusters) {
        const qsizetype at = findAligned(
            position, cluster.size(), [&](qsizetype from) { return find(cluster, from); },
            isBoundary);
        if (at < 0)
            return false;
        position = at + cluster.size();
    }
    return true;
}

// Qt's own test is private API; this loop vectorises as well.
bool isLatin1(QStringView text)
{
    const char16_t *data = text.utf16();
    char16_t above = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        above |= data[i] & 0xff00;
    return above == 0;
}

} // namespace

SearchCache::Query::Query(const QString &normalized)
    : m_text(normalized), m_clusters(graphemeClusters(normalized))
{
    if (isLatin1(QStringView(m_text))) {
        m_latin1 = m_text.toLatin1();
        for (const QString &cluster : std::as_const(m_clusters))
            m_latin1Clusters.append(cluster.toLatin1());
    }
}

QString SearchCache::normalized(const QString &text)
{
    return lowerCased(text).normalized(QString::NormalizationForm_C);
}

QString SearchCache::normalizedQuery(const QString &query)
{
    qsizetype begin = 0;
    qsizetype end = query.size();
    while (begin < end && isTrimmedSpace(query.at(begin)))
        ++begin;
    while (end > begin && isTrimmedSpace(query.at(end - 1)))
        --end;
    return normalized(query.mid(begin, end - begin));
}

std::vector<bool> SearchCache::clusterBoundaries(QStringView text)
{
    std::vector<bool> boundaries(size_t(text.size()) + 1, false);
    boundaries[0] = true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary())
        boundaries[size_t(end)] = true;

    // Regional indicators pair up from the start of each run of them, whatever comes before.
    const auto isRegionalIndicator = [&text](qsizetype i) {
        return i + 1 < text.size() && text[i].unicode() == 0xD83C &&
               text[i + 1].unicode() >= 0xDDE6 && text[i + 1].unicode() <= 0xDDFF;
    };
    for (qsizetype i = 0; i < text.size();) {
        if (!isRegionalIndicator(i)) {
            ++i;
            continue;
        }
        qsizetype count = 1;
        while (isRegionalIndicator(i + 2 * count))
            ++count;
        for (qsizetype k = 1; k < count; ++k)
            boundaries[size_t(i + 2 * k)] = k % 2 == 0;
        i += 2 * count;
    }
    return boundaries;
}

QStringList SearchCache::graphemeClusters(const QString &nfcText)
{
    const std::vector<bool> boundaries = clusterBoundaries(nfcText);
    QStringList clusters;
    qsizetype start = 0;
    for (qsizetype end = 1; end <= nfcText.size(); ++end) {
        if (boundaries[size_t(end)]) {
            clusters.append(nfcText.mid(start, end - start));
            start = end;
        }
    }
    return clusters;
}

bool SearchCache::Entry::isBoundary(qsizetype position) const
{
    if (!boundaries.empty())
        return boundaries[size_t(position)];
    const qsizetype size = isLatin1 ? latin1.size() : wide.size();
    if (position <= 0 || position >= size)
        return true;
    return isLatin1 ? !(latin1[position - 1] == '\r' && latin1[position] == '\n')
                    : !(wide[position - 1] == u'\r' && wide[position] == u'\n');
}

SearchCache::Entry SearchCache::makeEntry(const ClipItem &item)
{
    Entry entry;
    entry.text = item.text;
    entry.label = item.label;
    entry.sourceApp = item.sourceApp;
    const QString text = normalized(item.searchableText());
    if (isLatin1(QStringView(text))) {
        // Latin-1 has no combining marks: its only multi-unit cluster is CR LF.
        entry.isLatin1 = true;
        entry.latin1 = text.toLatin1();
        return entry;
    }
    entry.wide = text;
    std::vector<bool> boundaries = clusterBoundaries(text);
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (!boundaries[size_t(i)] && !(text[i - 1] == u'\r' && text[i] == u'\n')) {
            entry.boundaries = std::move(boundaries);
            break;
        }
    }
    return entry;
}

bool SearchCache::sharesInputs(const Entry &entry, const ClipItem &item)
{
    return sameBuffer(entry.text, item.text) && sameBuffer(entry.label, item.label) &&
           sameBuffer(entry.sourceApp, item.sourceApp);
}

const SearchCache::Entry &SearchCache::entry(const ClipItem &item)
{
    auto it = m_entries.find(item.id);
    if (it == m_entries.end())
        return *m_entries.insert(item.id, makeEntry(item));
    if (sharesInputs(*it, item))
        return *it;
    if (sameString(it->text, item.text) && sameString(it->label, item.label) &&
        sameString(it->sourceApp, item.sourceApp)) {
        // Equal but not shared (after a reload, say): share now so the next check is cheap.
        it->text = item.text;
        it->label = item.label;
        it->sourceApp = item.sourceApp;
    } else {
        *it = makeEntry(item);
    }
    return *it;
}

SearchCache::Match SearchCache::match(const ClipItem &item, const Query &query)
{
    const Entry &e = entry(item);
    const auto isBoundary = [&e](qsizetype position) { return e.isBoundary(position); };

    if (e.isLatin1) {
        // A character beyond Latin-1 in the query cannot occur in this text.
        if (!query.m_latin1)
            return Match::none;
        const char *data = e.latin1.constData();
        const qsizetype size = e.latin1.size();
        const auto find = [&](const QByteArray &needle, qsizetype from) {
            return findBytes(data, size, needle.constData(), needle.size(), from);
        };
        if (findAligned(
                0, query.m_latin1->size(),
                [&](qsizetype from) { return find(*query.m_latin1, from); }, isBoundary) >= 0)
            return Match::substring;
        return isAlignedSubsequence(query.m_latin1Clusters, find, isBoundary) ? Match::subsequence
                                                                              : Match::none;
    }

    const QStringView text(e.wide);
    const auto find = [&](const QString &needle, qsizetype from) {
        return text.indexOf(needle, from);
    };
    if (findAligned(
            0, query.m_text.size(), [&](qsizetype from) { return find(query.m_text, from); },
            isBoundary) >= 0)
        return Match::substring;
    return isAlignedSubsequence(query.m_clusters, find, isBoundary) ? Match::subsequence
                                                                    : Match::none;
}

void SearchCache::forgetMissing(const QList<ClipItem> &items)
{
    if (m_entries.size() <= items.size())
        return;
    QSet<QUuid> ids;
    ids.reserve(items.size());
    for (const ClipItem &item : items)
        ids.insert(item.id);
    m_entries.removeIf([&ids](const auto &it) { return !ids.contains(it.key()); });
}
