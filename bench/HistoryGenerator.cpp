/*
 * Builds clipboard histories with made-up content from a seed. generateHistoryContents() draws
 * clips from a Generator and keeps those with a new content hash. makeFilledStore() writes such a
 * list as history.json plus one file per image, then has a HistoryStore load that directory. Each
 * function starts its own Generator, so neither depends on how far the other has drawn. Item ids
 * and image file names come from QUuid and differ on every run, whatever the seed.
 */
#include "HistoryGenerator.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <QUuid>

namespace {

const QStringList &words()
{
    static const QStringList list = {
        "the",     "quick",   "brown",    "fox",      "jumps",   "over",   "lazy",   "dog",
        "meeting", "invoice", "deadline", "project",  "release", "review", "server", "client",
        "config",  "update",  "password", "account",  "budget",  "report", "draft",  "final",
        "monday",  "friday",  "coffee",   "address",  "phone",   "number", "please", "thanks",
        "error",   "warning", "build",    "pipeline", "docker",  "kernel", "module", "network",
        "Berlin",  "London",  "Tokyo",    "Alice",    "Bob",     "Carol",  "Dave",   "Eve"};
    return list;
}

const QStringList &nonAsciiSamples()
{
    // The combining accents are written as escapes so that an editor cannot merge them with their
    // base letters, which would lose the decomposed form.
    static const QStringList list = {
        QString::fromUtf8("Café crème brûlée à la carte"),
        QString::fromUtf8("Straße über Größe, Änderung"),
        QString::fromUtf8("İstanbul ve Iğdır şehirleri"),
        QString::fromUtf8("niño año señor, São João"),
        QString::fromUtf8("東京都渋谷区 会議は明日です"),
        QString::fromUtf8("北京欢迎你 谢谢"),
        QString::fromUtf8("한국어 텍스트 예제"),
        QString::fromUtf8("Привет, как дела?"),
        QString::fromUtf8("Καλημέρα κόσμε ΣΟΦΊΑ"),
        QString::fromUtf8("great job 🎉👍 see you 🙂"),
        QString::fromUtf8("family 👨‍👩‍👧‍👦 and flags 🇩🇪🇫🇷"),
        QString::fromUtf8("cafe\u0301 with a combining accent, n\u0303o"),
        QString::fromUtf8("मानक हिन्दी पाठ"),
    };
    return list;
}

const QStringList &appNames()
{
    static const QStringList list = {"Firefox", "Terminal", "Code", "Slack", "Editor", "Mail"};
    return list;
}

// Its only state is the random stream, which every draw moves on. An added, removed or reordered
// draw therefore changes all content after it for the same seed.
class Generator
{
public:
    explicit Generator(quint32 seed) : m_random(seed) {}

    // Gives 0 to n - 1. n must be positive: a negative one would become a huge unsigned bound, and
    // pick() would index an empty list at 0.
    int below(int n) { return int(m_random.bounded(quint32(n))); }
    QString pick(const QStringList &list) { return list.at(below(int(list.size()))); }

    QString sentence(int minWords, int maxWords)
    {
        QStringList parts;
        // Both ends are included: sentence(3, 6) adds 0 to 3 to 3. A minimum of 0 can give an
        // empty string.
        const int n = minWords + below(maxWords - minWords + 1);
        for (int i = 0; i < n; ++i)
            parts << pick(words());
        return parts.join(' ');
    }

    QString url()
    {
        // The three-string arg() fills %1 to %3 in one pass and leaves %4 to the number.
        return QStringLiteral("https://%1.example.com/%2/%3?id=%4")
            .arg(pick(words()).toLower(), pick(words()).toLower(), pick(words()).toLower())
            .arg(below(100000));
    }

    QString codeLine()
    {
        switch (below(4)) {
        case 0:
            return QStringLiteral("const auto %1 = %2(%3);")
                .arg(pick(words()), pick(words()), pick(words()));
        case 1:
            return QStringLiteral("if (%1 != nullptr) { return %2; }")
                .arg(pick(words()), pick(words()));
        case 2:
            return QStringLiteral("git commit -m \"%1\"").arg(sentence(3, 6));
        default:
            return QStringLiteral("SELECT %1 FROM %2 WHERE id = %3;")
                .arg(pick(words()), pick(words()))
                .arg(below(9999));
        }
    }

    // Mostly prose and code lines, the shape of a copied log, document or source file.
    QString largeText(int bytes)
    {
        QString text;
        // The last line may overshoot the target. The longest is 16 words of 8 letters, 15 spaces
        // and a newline, 144 characters, so 200 spare ones avoid a reallocation.
        text.reserve(bytes + 200);
        // size() counts UTF-16 units, which equal UTF-8 bytes here because words and code lines
        // are pure ASCII.
        while (text.size() < bytes) {
            text += below(3) == 0 ? codeLine() : sentence(6, 16);
            text += '\n';
        }
        return text;
    }

    QString path()
    {
        static const QStringList extensions = {"txt", "pdf", "png", "jpg", "cpp", "md", "odt"};
        return QStringLiteral("/home/me/%1/%2_%3.%4")
            .arg(pick({"Documents", "Desktop", "Downloads", "Pictures", "src/tandrel"}),
                 pick(words()))
            .arg(below(1000))
            .arg(pick(extensions));
    }

    QByteArray fakePng()
    {
        // Only the 8-byte PNG signature is real; with the 24 random bytes after it the data is 32
        // bytes long and holds no decodable picture.
        QByteArray data("\x89PNG\r\n\x1a\n", 8);
        for (int i = 0; i < 24; ++i)
            data.append(char(below(256)));
        return data;
    }

    ClipContent next(int index, int largeEvery)
    {
        // With largeEvery at 160 this picks indexes 80, 240, 400 and so on, so 100 entries already
        // reach the first one.
        if (largeEvery > 0 && index % largeEvery == largeEvery / 2)
            return ClipContent::text(largeText(10000 + below(90001)));
        // The limits below are cumulative: a roll of 47 passes 30 and 45 and becomes a code line,
        // which has a 20 in 100 share.
        const int roll = below(100);
        if (roll < 30)
            return ClipContent::text(sentence(1, 12));
        if (roll < 45)
            return ClipContent::text(url());
        if (roll < 65)
            return ClipContent::text(codeLine());
        if (roll < 75)
            return ClipContent::text(pick(nonAsciiSamples()) + ' ' + sentence(0, 4));
        if (roll < 80)
            return ClipContent::text(sentence(20, 60) + "\n\n" + sentence(20, 60));
        if (roll < 90) {
            QStringList paths;
            // Three times in four this is a single path, otherwise one to five.
            const int n = 1 + (below(4) == 0 ? below(5) : 0);
            for (int i = 0; i < n; ++i)
                paths << path();
            return ClipContent::file(paths);
        }
        static const QList<QPair<int, int>> sizes = {
            {1920, 1080}, {640, 480}, {2560, 1440}, {800, 600}};
        const auto size = sizes.at(below(int(sizes.size())));
        return ClipContent::image(
            fakePng(), QStringLiteral("Image %1\u00D7%2").arg(size.first).arg(size.second));
    }

    QRandomGenerator m_random;
};

} // namespace

QList<ClipContent> generateHistoryContents(int count, quint32 seed)
{
    Generator generator(seed);
    // About 30 large texts in 5,000 entries, at least one in any history of 100 or more.
    const int largeEvery = count >= 100 ? 160 : 0;
    QList<ClipContent> contents;
    QSet<QString> hashes;
    contents.reserve(count);
    // i counts attempts, not kept clips. One-word sentences come from just 48 words, so repeats do
    // occur; each is dropped and the next index tried.
    for (int i = 0; contents.size() < count; ++i) {
        ClipContent content = generator.next(i, largeEvery);
        if (!hashes.contains(content.contentHash())) {
            hashes.insert(content.contentHash());
            contents.append(content);
        }
    }
    return contents;
}

std::unique_ptr<HistoryStore> makeFilledStore(const QString &directory,
                                              const QList<ClipContent> &contents, quint32 seed)
{
    Generator generator(seed);
    QDir().mkpath(directory + "/images");
    const QDateTime newest = QDateTime::fromSecsSinceEpoch(1714555800, Qt::UTC);
    QByteArray json("{\"items\":[");
    for (qsizetype i = 0; i < contents.size(); ++i) {
        const ClipContent &content = contents.at(i);
        ClipItem item;
        item.id = QUuid::createUuid();
        item.kind = content.kind();
        item.contentHash = content.contentHash();
        item.byteSize = content.byteSize();
        // Item 2 was last used 120 seconds before the newest time and created 150 before it, so
        // the list runs newest first without ties.
        item.createdAt = newest.addSecs(-60 * i - 30);
        item.lastUsedAt = newest.addSecs(-60 * i);
        // About one item in five keeps no source app.
        if (generator.below(5) != 0)
            item.sourceApp = generator.pick(appNames());
        switch (content.kind()) {
        case ClipKind::text:
            item.text = content.text();
            break;
        case ClipKind::file:
            item.text = content.paths().join('\n');
            break;
        case ClipKind::image: {
            item.label = content.label();
            item.imageFilename = formatHistoryUuid(QUuid::createUuid()) + ".png";
            QFile file(directory + "/images/" + *item.imageFilename);
            if (file.open(QIODevice::WriteOnly))
                file.write(content.data());
            break;
        }
        }
        if (i > 0)
            json.append(',');
        item.appendJson(json);
    }
    json.append("],\"version\":1}");
    // QSaveFile puts the file in place only on commit(), which has to happen before load() reads
    // the directory.
    QSaveFile file(directory + "/history.json");
    if (file.open(QIODevice::WriteOnly)) {
        file.write(json);
        file.commit();
    }
    auto store = std::make_unique<HistoryStore>(directory, int(contents.size()));
    store->load();
    return store;
}
