#include "recorder/ClipboardWatcher.h"

#include "Background.h"
#include "LogCategories.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>

#include "ClipboardImage.h"
#include "HistoryStore.h"
#include "platform/ClipboardTypes.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"

namespace {

constexpr qsizetype maxTextBytes = 500'000;
// "secret" with room for whitespace around it; a longer value is not "secret" either way.
constexpr qsizetype maxHintBytes = 4096;

QStringList localPaths(const QByteArray &uriList)
{
    QStringList paths;
    for (const QByteArray &rawLine : uriList.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(line);
        // Only files on this machine: another host's path would name a different file here.
        const bool local =
            url.isLocalFile() && (url.host().isEmpty() || url.host() == QLatin1String("localhost"));
        if (local)
            paths.append(url.toLocalFile());
    }
    return paths;
}

QString decodeText(const QString &type, const QByteArray &data)
{
    // STRING is Latin-1 by the selection conventions; every other text target here is UTF-8.
    if (type == QLatin1String("STRING"))
        return QString::fromLatin1(data);
    return QString::fromUtf8(data);
}

} // namespace

struct ClipboardWatcher::Reading
{
    enum class Kind { ignored, nothing, files, text, png, tiff, jpeg };
    Kind kind = Kind::nothing;
    QStringList paths;
    QString text;
    // The PNG as it will be stored, or the TIFF / JPEG bytes still to be normalised.
    QByteArray data;
    QString label;
};

ClipboardWatcher::ClipboardWatcher(Pasteboard &pasteboard, Workspace &workspace, QObject *parent)
    : QObject(parent), m_pasteboard(pasteboard), m_workspace(workspace),
      m_lastChangeCount(pasteboard.changeCount()), m_lastSeenCount(m_lastChangeCount)
{
    m_imageQueue.setObjectName(QStringLiteral("com.morvik.tandrel.image-capture"));
    m_imageQueue.setMaxThreadCount(1);
    m_pasteboard.setReadJob(
        [](PasteboardReader &reader) -> std::any { return readPasteboard(reader); });
}

ClipboardWatcher::~ClipboardWatcher() = default;

void ClipboardWatcher::start()
{
    // Connected here, not at construction: a change before start() must wait for the callback.
    connect(&m_pasteboard, &Pasteboard::changed, this, &ClipboardWatcher::check,
            Qt::QueuedConnection);
    m_timer = new QTimer(this);
    m_timer->setInterval(300);
    connect(m_timer, &QTimer::timeout, this, &ClipboardWatcher::check);
    m_timer->start();
}

void ClipboardWatcher::check()
{
    const qint64 newest = m_pasteboard.changeCount();
    if (m_lastSeenCount < newest) {
        // The program in front now is the source of every change seen since the last check,
        // however long their reads take.
        std::optional<QString> sourceApp;
        if (const std::optional<AppWindow> app = m_workspace.frontmostApplication();
            app && !app->name.isEmpty())
            sourceApp = app->name;
        for (qint64 count = m_lastSeenCount + 1; count <= newest; ++count)
            m_sourceApps.insert(count, sourceApp);
        m_lastSeenCount = newest;
    }
    // Every change in order, each once; one still being read holds back the later ones.
    while (m_lastChangeCount < newest) {
        const std::optional<PasteboardChange> change =
            m_pasteboard.takeChange(m_lastChangeCount + 1);
        if (!change)
            return;
        ++m_lastChangeCount;
        consider(*change, m_sourceApps.take(m_lastChangeCount));
    }
}

bool ClipboardWatcher::ignoreNextChange() const
{
    return m_ignoreNextChange;
}

void ClipboardWatcher::setIgnoreNextChange(bool ignore)
{
    m_ignoreNextChange = ignore;
}

void ClipboardWatcher::setOnCapture(CaptureHandler handler)
{
    m_onCapture = std::move(handler);
}

ClipboardWatcher::Reading ClipboardWatcher::readPasteboard(PasteboardReader &reader)
{
    using Kind = Reading::Kind;
    const QStringList types = reader.types();
    const auto read = [&](QLatin1StringView type, qsizetype maxBytes) -> std::optional<QByteArray> {
        if (!types.contains(type))
            return std::nullopt;
        return reader.data(type, maxBytes);
    };
    Reading reading;

    QStringList markers = types;
    if (types.contains(ClipboardTypes::passwordManagerHint)) {
        const std::optional<QByteArray> hint =
            read(ClipboardTypes::passwordManagerHint, maxHintBytes);
        // A hint the owner offers but will not hand over may well say "secret": skip it.
        if (!hint || QString::fromUtf8(*hint).trimmed().compare(
                         ClipboardTypes::passwordManagerSecret, Qt::CaseInsensitive) == 0)
            markers.append(ClipboardTypes::concealedType);
    }
    if (HistoryStore::shouldIgnore(markers)) {
        reading.kind = Kind::ignored;
        return reading;
    }

    if (const std::optional<QByteArray> uris =
            read(ClipboardTypes::uriList, ClipboardImage::maxRawBytes)) {
        reading.paths = localPaths(*uris);
        if (!reading.paths.isEmpty()) {
            reading.kind = Kind::files;
            return reading;
        }
    }

    for (const QString &type : ClipboardTypes::textTypes()) {
        if (!types.contains(type))
            continue;
        // One byte past the limit is enough to know the outcome; the rest is never fetched.
        const std::optional<QByteArray> bytes = reader.data(type, maxTextBytes + 1);
        if (!bytes)
            continue;
        const bool cut = bytes->size() > maxTextBytes;
        const QString text = decodeText(type, *bytes);
        if (!cut && QStringView(text).trimmed().isEmpty())
            break;
        // Too long: nothing at all is recorded, not even an image offered beside it.
        if (cut || text.toUtf8().size() > maxTextBytes) {
            reading.kind = Kind::nothing;
            return reading;
        }
        reading.kind = Kind::text;
        reading.text = text;
        return reading;
    }

    // A PNG that cannot be used falls through to a TIFF or JPEG of the same owner.
    if (const std::optional<QByteArray> png =
            read(ClipboardTypes::png, ClipboardImage::maxStoredBytes + 1)) {
        if (const std::optional<ClipboardImage::Normalized> normalized =
                ClipboardImage::normalize(*png, std::nullopt, std::nullopt)) {
            reading.kind = Kind::png;
            reading.data = normalized->data;
            reading.label = normalized->label();
            return reading;
        }
    }
    if (const std::optional<QByteArray> tiff =
            read(ClipboardTypes::tiff, ClipboardImage::maxRawBytes + 1)) {
        reading.kind = Kind::tiff;
        reading.data = *tiff;
        return reading;
    }
    if (const std::optional<QByteArray> jpeg =
            read(ClipboardTypes::jpeg, ClipboardImage::maxRawBytes + 1)) {
        reading.kind = Kind::jpeg;
        reading.data = *jpeg;
        return reading;
    }
    reading.kind = Kind::nothing;
    return reading;
}

void ClipboardWatcher::consider(const PasteboardChange &change,
                                const std::optional<QString> &sourceApp)
{
    using Kind = Reading::Kind;
    if (change.ownWrite) {
        // The paster's write, recognised as exactly that write: skipped once, never read.
        m_ignoreNextChange = false;
        return;
    }
    const Reading *reading = std::any_cast<Reading>(&change.result);
    // An owner that was replaced, stopped answering or had nothing: the change is used up.
    if (!change.complete || !reading)
        return;

    switch (reading->kind) {
    case Kind::ignored:
    case Kind::nothing:
        return;
    case Kind::files:
        report(ClipContent::file(reading->paths), sourceApp);
        return;
    case Kind::text:
        report(ClipContent::text(reading->text), sourceApp);
        return;
    case Kind::png:
        report(ClipContent::image(reading->data, reading->label), sourceApp);
        return;
    case Kind::tiff:
    case Kind::jpeg:
        normalizeInBackground(reading->data, reading->kind == Kind::tiff, sourceApp);
        return;
    }
}
void ClipboardWatcher::normalizeInBackground(const QByteArray &data, bool isTIFF,
                                             const std::optional<QString> &sourceApp)
{
    const auto normalize = [data, isTIFF] {
        const std::optional<QByteArray> none;
        return isTIFF ? ClipboardImage::normalize(none, data, none)
                      : ClipboardImage::normalize(none, none, data);
    };
    runInBackground(
        &m_imageQueue, this, normalize,
        [this, isTIFF, sourceApp](const std::optional<ClipboardImage::Normalized> &normalized) {
            if (!normalized) {
                qCInfo(lcRecorder) << "copied" << (isTIFF ? "TIFF" : "JPEG")
                                   << "image not recorded: it does not decode";
                return;
            }
            report(ClipContent::image(normalized->data, normalized->label()), sourceApp);
        });
}

void ClipboardWatcher::report(const ClipContent &content, const std::optional<QString> &sourceApp)
{
    if (m_onCapture)
        m_onCapture(content, sourceApp);
}
