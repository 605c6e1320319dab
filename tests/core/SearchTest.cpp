/*
 * Checks the history search against fixed examples and against a slow, cache-free reference built
 * from the naive functions here. Both are expected to normalize query and text, compare whole
 * grapheme clusters, and list entries containing the query in one piece before those containing
 * its characters in order. The fixture fills a store in a temporary directory either through add()
 * or by writing the history file and loading it. The last test feeds random awkward texts and
 * queries to both searches and compares the results.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "HistoryStore.h"
#include "SearchCache.h"

namespace {

// The search as written down, with nothing kept between calls: lower-case and compose every
// entry's text for every query, split both sides into grapheme clusters and compare those.
QStringList naiveClusters(const QString &text)
{
    // Composing comes first, so that e + U+0301 and U+00E9 end up as the same single cluster.
    return SearchCache::graphemeClusters(text.normalized(QString::NormalizationForm_C));
}

// Unicode default lower-casing, code point by code point: Qt's mapping, except that a capital
// sigma with a cased letter before it and none after it (case-ignorable ones skipped) is final.
QString naiveLower(const QString &text)
{
    // Working on whole code points keeps surrogate pairs together, so a cased letter beyond the
    // BMP is seen as one letter when sigma looks at its neighbours.
    const QList<uint> points = text.toUcs4();
    const auto cased = [](uint c) {
        const QChar::Category category = QChar::category(char32_t(c));
        return category == QChar::Letter_Lowercase || category == QChar::Letter_Uppercase ||
               category == QChar::Letter_Titlecase;
    };
    // The listed code points are punctuation, such as the apostrophe and the full stop, that may
    // stand inside a word and that the categories above do not cover.
    const auto ignorable = [](uint c) {
        const QChar::Category category = QChar::category(char32_t(c));
        return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing ||
               category == QChar::Other_Format || category == QChar::Letter_Modifier ||
               category == QChar::Symbol_Modifier ||
               QList<uint>{0x27,   0x2E,   0x3A,   0xB7,   0x387,  0x55F,  0x5F4,  0x2018, 0x2019,
                           0x2024, 0x2027, 0xFE13, 0xFE52, 0xFE55, 0xFF07, 0xFF0E, 0xFF1A}
                   .contains(c);
    };
    QString lowered;
    for (qsizetype i = 0; i < points.size(); ++i) {
        // Each other code point is lowered alone, so Qt sees no context. The result may be longer
        // than the input, as U+0130 becomes i + U+0307.
        if (points.at(i) != 0x03A3) {
            lowered +=
                QString::fromUcs4(reinterpret_cast<const char32_t *>(&points.at(i)), 1).toLower();
            continue;
        }
        // The nearest character that is not ignorable decides on each side. In ΟΣ'Α the scan after
        // the sigma skips the apostrophe and reaches Α, which is cased, so the sigma is not final.
        qsizetype before = i - 1;
        while (before >= 0 && ignorable(points.at(before)))
            --before;
        qsizetype after = i + 1;
        while (after < points.size() && ignorable(points.at(after)))
            ++after;
        // Running off the start means no cased letter before, so a lone sigma stays σ. Running off
        // the end counts as the end of the word.
        const bool final = before >= 0 && cased(points.at(before)) &&
                           !(after < points.size() && cased(points.at(after)));
        lowered += QChar(final ? 0x03C2 : 0x03C3);
    }
    return lowered;
}

bool naiveIsSpace(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    // U+0009 to U+000D and U+0085 are control characters by category, so they have to be named by
    // value.
    return (c >= 0x09 && c <= 0x0D) || c == 0x85 || category == QChar::Separator_Space ||
           category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
}

QList<ClipItem> naiveSearch(const QList<ClipItem> &items, const QString &query)
{
    // Trimming by code unit is enough, since the white space tested for lies within the BMP.
    QString trimmed = query;
    while (!trimmed.isEmpty() && naiveIsSpace(trimmed.front().unicode()))
        trimmed.remove(0, 1);
    while (!trimmed.isEmpty() && naiveIsSpace(trimmed.back().unicode()))
        trimmed.chop(1);
    const QStringList needle = naiveClusters(naiveLower(trimmed));
    // A query of nothing but white space filters nothing: the list comes back whole and in its
    // order.
    if (needle.isEmpty())
        return items;
    QList<ClipItem> tier0;
    QList<ClipItem> tier1;
    for (const ClipItem &item : items) {
        const QStringList text = naiveClusters(naiveLower(item.searchableText()));
        bool substring = false;
        // The windows are compared cluster by cluster, so "e" does not match inside "é". A needle
        // longer than the text never enters the loop.
        for (qsizetype i = 0; !substring && i + needle.size() <= text.size(); ++i)
            substring = text.mid(i, needle.size()) == needle;
        // Taking the earliest match for each cluster is enough to decide on a subsequence. For
        // "hlo" in "hello" next moves on at h, at the first l and at o, and reaches 3.
        qsizetype next = 0;
        for (qsizetype i = 0; i < text.size() && next < needle.size(); ++i)
            next += text.at(i) == needle.at(next) ? 1 : 0;
        // A substring is a subsequence as well, so this order of the tests keeps an entry out of
        // the second tier.
        if (substring)
            tier0 << item;
        else if (next == needle.size())
            tier1 << item;
    }
    // Entries were appended in store order, so each tier keeps that order.
    return tier0 + tier1;
}

// Texts with everything outside printable ASCII spelled as code units, for readable failures.
std::vector<std::string> texts(const QList<ClipItem> &items)
{
    // A decomposed é reads e<0301> and a composed one <00E9>, so two strings that look the same on
    // screen can be told apart in a failure.
    std::vector<std::string> result;
    for (const ClipItem &item : items) {
        std::string text;
        for (const QChar c : item.text)
            text += c.unicode() >= 0x20 && c.unicode() < 0x7F
                        ? std::string(1, char(c.unicode()))
                        : QString::asprintf("<%04X>", c.unicode()).toStdString();
        result.push_back(text);
    }
    return result;
}

std::vector<std::string> texts(const QStringList &list)
{
    // Expected lists are wrapped in entries so that both sides of a comparison go through the same
    // escaping.
    QList<ClipItem> items;
    for (const QString &text : list) {
        ClipItem item;
        item.text = text;
        items << item;
    }
    return texts(items);
}

// The store works on files in the temporary directory, so the directory is declared before it:
// members are built in this order and destroyed in reverse, which keeps the path valid for the
// store's whole life.
class SearchTest : public testing::Test
{
protected:
    // Adds the entries so that the store lists them in the order given.
    void fill(const QList<std::pair<ClipContent, std::optional<QString>>> &entries)
    {
        QDateTime at = QDateTime::fromSecsSinceEpoch(1714555800, Qt::UTC);
        // The entries go in from last to first, each a minute later than the one before, so the
        // first one given is the newest and is listed first.
        for (qsizetype i = entries.size() - 1; i >= 0; --i) {
            m_store.add(entries.at(i).first, entries.at(i).second, at);
            at = at.addSecs(60);
        }
    }
    void fillTexts(const QStringList &list)
    {
        QList<std::pair<ClipContent, std::optional<QString>>> entries;
        for (const QString &text : list)
            entries.append({ClipContent::text(text), std::nullopt});
        fill(entries);
    }

    // Many entries at once: writes the history file and loads it, instead of one save per add.
    void loadTexts(const QStringList &list)
    {
        // This opening is 10 characters long, which the comma test below relies on. Changing it
        // means changing that number too.
        QByteArray json("{\"items\":[");
        QDateTime at = QDateTime::fromSecsSinceEpoch(1714555800, Qt::UTC);
        for (const QString &text : list) {
            ClipItem item;
            item.id = QUuid::createUuid();
            item.text = text;
            item.contentHash = ClipContent::text(text).contentHash();
            item.createdAt = item.lastUsedAt = at;
            // Times go backwards here because the list is written front to back: the first entry
            // must still be the newest.
            at = at.addSecs(-60);
            if (json.size() > 10)
                json.append(',');
            item.appendJson(json);
        }
        json.append("],\"version\":1}");
        QFile file(m_store.historyFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        // Closing writes out buffered data, so load() reads the complete file.
        file.close();
        m_store.load();
        // An entry lost while loading would weaken the comparison unnoticed. A failed ASSERT
        // leaves this helper but does not stop the test that called it.
        ASSERT_EQ(m_store.items().size(), list.size());
    }

    QTemporaryDir m_directory;
    HistoryStore m_store{m_directory.path(), 5000};
};

TEST(SearchableTextTest, JoinsTextLabelAndApplication)
{
    // The text always comes first, even when empty, which is why the image's string starts with a
    // space. Label and application add a space and their value when present, so an empty
    // application still leaves a trailing space.
    ClipItem item;
    item.text = "Hello";
    EXPECT_EQ(item.searchableText(), "Hello");
    item.sourceApp = "Editor";
    EXPECT_EQ(item.searchableText(), "Hello Editor");
    item.sourceApp = QString("");
    EXPECT_EQ(item.searchableText(), "Hello ");

    ClipItem image;
    image.kind = ClipKind::image;
    image.label = QString::fromUtf8("Image 640×480");
    image.sourceApp = "Preview";
    EXPECT_EQ(image.searchableText(), QString::fromUtf8(" Image 640×480 Preview"));
}

TEST_F(SearchTest, TiersComeInStoreOrder)
{
    fillTexts({"hello", "xaxb", "ab", "say hlo", "nothing"});
    // "say hlo" holds the query in one piece and moves ahead of "hello", which holds it as h, l,
    // o, although "hello" comes first in the store.
    EXPECT_EQ(texts(m_store.search("hlo")), texts(QStringList{"say hlo", "hello"}));
    EXPECT_EQ(texts(m_store.search("ab")), texts(QStringList{"ab", "xaxb"}));
    // White space around the query is dropped and case is ignored.
    EXPECT_EQ(texts(m_store.search("  HeLLo \n")), texts(QStringList{"hello"}));
    EXPECT_TRUE(m_store.search("zzz").isEmpty());
}

TEST_F(SearchTest, EmptyQueryListsEverythingIncludingPins)
{
    fillTexts({"one", "two", "three"});
    m_store.togglePin(m_store.items().at(1).id, QDateTime::fromSecsSinceEpoch(1714600000, Qt::UTC));
    // The order is read after pinning, because pinning can move an entry.
    const auto all = texts(m_store.items());
    for (const QString &query : {QString(), QString(" \t\n\u2028\u3000\u0085 ")})
        EXPECT_EQ(texts(m_store.search(query)), all);
    // The entries were filled with "two" before "three"; the pinned "two" now comes after.
    EXPECT_EQ(texts(m_store.search("t")), texts(QStringList{"three", "two"}));
}

TEST_F(SearchTest, SpacesInsideTheQueryCount)
{
    // "xa by" contains "a b" in one piece, "a-x b" has the three characters in order, and "ab" has
    // no space to match.
    fillTexts({"xa by", "a-x b", "ab"});
    EXPECT_EQ(texts(m_store.search("a b")), texts(QStringList{"xa by", "a-x b"}));
}

TEST_F(SearchTest, FindsLabelsApplicationsAndPaths)
{
    // The byte count is given because the data is raw bytes and not text; the literal is 9 bytes
    // long.
    fill({{ClipContent::text("some words"), QString("Editor")},
          {ClipContent::image(QByteArray("\x89PNG fake", 9), QString::fromUtf8("Image 640×480")),
           std::nullopt},
          {ClipContent::file({"/Users/me/Desktop/a.txt", "/tmp/b"}), std::nullopt},
          {ClipContent::text("plain"), std::nullopt}});
    EXPECT_EQ(m_store.search("editor").size(), 1);
    EXPECT_EQ(m_store.search("640").size(), 1);
    EXPECT_EQ(m_store.search("640").first().kind, ClipKind::image);
    EXPECT_EQ(m_store.search("desktop").size(), 1);
    EXPECT_EQ(m_store.search("desktop").first().kind, ClipKind::file);
    // Searching must leave the store's entries and their order as they were.
    const QList<ClipItem> before = m_store.items();
    m_store.search("e");
    EXPECT_EQ(m_store.items(), before);
}

TEST_F(SearchTest, GraphemeClustersAndCanonicalEquivalence)
{
    const QString precomposed = QString::fromUtf8("caf\u00E9");
    const QString decomposed = QString::fromUtf8("cafe\u0301");
    // The first two entries spell é in different ways and must be found by either spelling. Plain
    // "cafe" differs from both in its last cluster.
    fillTexts({precomposed + " bar", decomposed + " baz", "cafe"});
    EXPECT_EQ(texts(m_store.search(precomposed)),
              texts(QStringList{precomposed + " bar", decomposed + " baz"}));
    EXPECT_EQ(texts(m_store.search(decomposed)),
              texts(QStringList{precomposed + " bar", decomposed + " baz"}));
    EXPECT_EQ(texts(m_store.search(QString::fromUtf8("CAFE\u0301"))).size(), 2);
    // "e" is not part of "é", however it is written.
    EXPECT_EQ(texts(m_store.search("cafe")), texts(QStringList{"cafe"}));
    EXPECT_EQ(texts(m_store.search("fe")), texts(QStringList{"cafe"}));
    EXPECT_EQ(texts(m_store.search("ce")), texts(QStringList{"cafe"}));
}

TEST_F(SearchTest, CarriageReturnLineFeedIsOneCharacter)
{
    // CR LF forms one grapheme cluster, so a lone line feed in the query does not match half of
    // it.
    fillTexts({"a\r\nb", "a\nb"});
    EXPECT_EQ(texts(m_store.search("a\nb")), texts(QStringList{"a\nb"}));
    EXPECT_EQ(texts(m_store.search("a\r\nb")), texts(QStringList{"a\r\nb"}));
    EXPECT_EQ(texts(m_store.search("b")).size(), 2);
}

TEST_F(SearchTest, CapitalSigmaEndingAWordIsTheFinalSigma)
{
    // The entries are ΟΔΟΣ, which lowers to a final ς, and οδος σε, which has both forms. Since ς
    // and σ stay distinct, searching for σ alone finds just the second.
    fillTexts({"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2 \u03C3\u03B5"});
    const struct
    {
        const char *query;
        int found;
    } cases[] = {
        {"\u03BF\u03B4\u03BF\u03C2", 2}, // οδος finds ΟΔΟΣ
        {"\u039F\u0394\u039F\u03A3", 2}, // and the other way round
        {"\u03A3", 1},                   // a sigma alone ends no word: σ, in σε
        {"\u03C3", 1},
        {"\u03BF\u03C2", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(m_store.search(QString::fromUtf8(c.query)).size(), c.found);
    }
}

TEST(SearchNormalizationTest, FinalSigma)
{
    const struct
    {
        const char *text;
        const char *lowered;
    } cases[] = {
        {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},
        {"\u03A3\u039F\u03A3", "\u03C3\u03BF\u03C2"},   // the first one starts the word
        {"\u03A3", "\u03C3"},                           // nothing cased before it
        {"\u039F\u03A3 A", "\u03BF\u03C2 a"},           // a space ends the word
        {"\u039F\u03A3'\u0391", "\u03BF\u03C3'\u03B1"}, // an apostrophe does not
        {"\u039F'\u03A3", "\u03BF'\u03C2"},             // on either side
        {"\u039F\u0301\u03A3", "\u03CC\u03C2"},         // nor does a combining mark
        {"A\u03A3\U0001D400", "a\u03C3\U0001D400"},     // a cased letter beyond the BMP
        {"\u6771\u03A3", "\u6771\u03C3"},               // uncased letters do not count
        {"\u0130\u03A3", "i\u0307\u03C2"},              // lower-casing that changes length
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The expected text is composed as well, because the normalized query is: ο + U+0301 in
        // the table's input has become U+03CC.
        EXPECT_EQ(SearchCache::normalizedQuery(QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.lowered).normalized(QString::NormalizationForm_C));
    }
}

TEST(IsSubsequenceTest, Cases)
{
    // An empty needle is in every text. Accented letters match across spellings, but a bare e does
    // not match é, nor does a single emoji match a joined sequence that begins with it.
    const struct
    {
        QString needle;
        QString text;
        bool expected;
    } cases[] = {
        {"", "", true},
        {"", "abc", true},
        {"hlo", "hello", true},
        {"olh", "hello", false},
        {"abcd", "abc", false},
        {"\u00E9", "e\u0301", true},
        {"e\u0301", "x\u00E9", true},
        {"e", "\u00E9", false},
        {"e", "e\u0301", false},
        {"\U0001F468", "\U0001F468\u200D\U0001F469", false},
        {"\U0001F1E9\U0001F1EA", "x\U0001F1E9\U0001F1EAy", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.needle.toStdString() + " in " + c.text.toStdString());
        EXPECT_EQ(HistoryStore::isSubsequence(c.needle, c.text), c.expected);
    }
}

TEST(SearchCacheTest, GraphemeClusters)
{
    // CR LF, joined emoji and a Hangul syllable spelled in jamo are one cluster each. Regional
    // indicators pair up from the left, so a third one is left on its own.
    const struct
    {
        QString text;
        QStringList clusters;
    } cases[] = {
        {"", {}},
        {"ab", {"a", "b"}},
        {"a\r\nb", {"a", "\r\n", "b"}},
        {"e\u0301x", {"e\u0301", "x"}},
        {"\U0001F468\u200D\U0001F469!", {"\U0001F468\u200D\U0001F469", "!"}},
        {"\U0001F1E9\U0001F1EA\U0001F1EB", {"\U0001F1E9\U0001F1EA", "\U0001F1EB"}},
        // Flags right after an emoji, which Qt alone splits.
        {"\U0001F468\U0001F1E9\U0001F1EAk", {"\U0001F468", "\U0001F1E9\U0001F1EA", "k"}},
        {"\U0001F600\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7",
         {"\U0001F600", "\U0001F1E9\U0001F1EA", "\U0001F1EB\U0001F1F7"}},
        {"\u1112\u1161\u11AB\uD55C", {"\u1112\u1161\u11AB", "\uD55C"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(texts(SearchCache::graphemeClusters(c.text)), texts(c.clusters));
}

TEST(SearchCacheTest, EditedEntriesAreRebuiltAndRemovedOnesForgotten)
{
    // The same item is edited again and again under one id, so a cache trusting the id alone would
    // answer from the old text.
    ClipItem item;
    item.id = QUuid::createUuid();
    item.text = "alpha";
    SearchCache cache;
    // A Query is built from an already normalized string and can be used for several matches.
    const SearchCache::Query editor(SearchCache::normalizedQuery("editor"));
    const SearchCache::Query beta(SearchCache::normalizedQuery("beta"));
    EXPECT_EQ(cache.match(item, editor), SearchCache::Match::none);
    item.sourceApp = "Editor";
    EXPECT_EQ(cache.match(item, editor), SearchCache::Match::substring);
    item.text = "beta";
    EXPECT_EQ(cache.match(item, beta), SearchCache::Match::substring);
    // This query spans text, label and application, so it matches only if all three edits have
    // reached the cached text.
    item.label = QString("x");
    EXPECT_EQ(cache.match(item, SearchCache::Query(SearchCache::normalizedQuery("beta x editor"))),
              SearchCache::Match::substring);

    // Equal content under a new id makes a second cache entry. Forgetting all but this one then
    // leaves one.
    ClipItem other = item;
    other.id = QUuid::createUuid();
    cache.match(other, beta);
    EXPECT_EQ(cache.size(), 2);
    cache.forgetMissing({other});
    EXPECT_EQ(cache.size(), 1);
}

TEST(SearchNormalizationTest, LowerCasingThatChangesLength)
{
    // U+0130 lower-cases to "i" + U+0307: two code units, one character.
    EXPECT_EQ(SearchCache::normalizedQuery(QString::fromUtf8(" \u0130stanbul\t")),
              QString::fromUtf8("i\u0307stanbul"));
    // The Ohm sign lowers to the ordinary Greek omega, and A with a separate diaeresis is composed
    // into one code point.
    EXPECT_EQ(SearchCache::normalizedQuery(QString::fromUtf8("\u2126")),
              QString::fromUtf8("\u03C9"));
    EXPECT_EQ(SearchCache::normalizedQuery(QString::fromUtf8("A\u0308")),
              QString::fromUtf8("\u00E4"));
}

// Pieces chosen to hit every path: Latin-1 and wider texts, combining marks, Turkish I,
// German sharp s, Kelvin and Ohm signs, emoji with ZWJ, flags, CJK, Hangul jamo, CR LF.
QStringList trickyPieces()
{
    // Some pieces are fragments on purpose. A lone combining mark, joiner, regional indicator,
    // jamo or CR can merge with its neighbour when pieces are strung together, so clusters also
    // form across piece borders.
    return {"a",
            "b",
            "e",
            "E",
            " ",
            "x",
            "\u00E9",
            "\u00C9",
            "e\u0301",
            "E\u0301",
            "\u0301",
            "\u0308",
            "a\u0308",
            "\u00E4",
            "\u0130",
            "i",
            "I",
            "\u0131",
            "i\u0307",
            "\u00DF",
            "ss",
            "SS",
            "\u1E9E",
            "\u212A",
            "k",
            "\u2126",
            "\u03C9",
            "\u03A3",
            "\u03C2",
            "\U0001F468",
            "\u200D",
            "\U0001F468\u200D\U0001F469\u200D\U0001F467",
            "\U0001F1E9\U0001F1EA",
            "\U0001F1E9",
            "\u6771",
            "\u4EAC",
            "\uD55C",
            "\u1112",
            "\u1161",
            "\u11AB",
            "\r\n",
            "\r",
            "\n",
            "\t",
            "\u00A0",
            "\u0085",
            "\u2028",
            "\uFB01",
            "\u00FF",
            "\u0178"};
}

QString randomText(QRandomGenerator &random, const QStringList &pieces, int maxPieces)
{
    QString text;
    // The upper bound of bounded() is exclusive, so the + 1 makes maxPieces reachable. Zero pieces
    // are possible too and give an empty text.
    const int count = int(random.bounded(maxPieces + 1));
    for (int i = 0; i < count; ++i)
        text += pieces.at(int(random.bounded(int(pieces.size()))));
    return text;
}

TEST_F(SearchTest, AgreesWithTheNaiveSearchOnTrickyText)
{
    // The fixed seed makes each run use the same texts and queries, so a failure can be repeated.
    // Adding a piece or another draw changes everything drawn after it.
    QRandomGenerator random(20240501);
    const QStringList pieces = trickyPieces();
    QStringList added;
    // No piece contains a digit, so the number at the end keeps these texts distinct.
    for (int i = 0; i < 300; ++i)
        added << randomText(random, pieces, 12) + QString::number(i);
    // Long Latin-1 and wide texts, so the vectorised scan sees full blocks and block edges.
    added << QString(40, u'a') + "e\u0301" + QString(40, u'b');
    added << QString(33, u'x') + "\r\n" + QString(33, u'y') + "\u00E9";
    // Going through the file saves one write of the history per entry for these few hundred texts.
    loadTexts(added);

    QStringList queries = {
        "e",      "\u00E9", "e\u0301",    "i",      "\u0130",     "ss",           "\u00DF",
        "k",      "\u212A", "\U0001F468", "\u200D", "\U0001F1E9", "\n",           "\r",
        "\r\n",   "ab",     "ee",         "\u0301", "\u1112",     "\u1112\u1161", "\uD55C",
        "\u03C3", "ax",     "by",         "xy",     "x\r",        "\ny",          "b\u00E9"};
    // Queries of up to three pieces often match as a subsequence or not at all, and an empty one
    // must return the whole list.
    for (int i = 0; i < 300; ++i)
        queries << randomText(random, pieces, 3);
    // Slices of stored texts make hits likely. They are cut by code unit, so one may start or end
    // inside a cluster or a surrogate pair, and a start at the very end gives an empty query.
    for (int i = 0; i < 100; ++i) {
        const QString &text = added.at(int(random.bounded(int(added.size()))));
        const int from = int(random.bounded(int(text.size()) + 1));
        queries << text.mid(from, 1 + int(random.bounded(6)));
    }
    for (const QString &query : std::as_const(queries)) {
        SCOPED_TRACE(texts(QStringList{query}).front());
        // The reference reads the store's own list, so a difference in the order within a tier
        // shows up as well as a missing or extra entry.
        EXPECT_EQ(texts(m_store.search(query)), texts(naiveSearch(m_store.items(), query)));
    }
}

} // namespace
