#include "recorder/ClipboardWatcher.h"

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
    explicit Reading(Kind kind = Kind::nothing, const QStringList &paths = {},
                     const QString &text = {}, const QByteArray &data = {})
        : kind(kind), paths(paths), text(text), data(data)
    {
    }
    Kind kind;
    QStringList paths;
    QString text;
    QByteArray data;
};

ClipboardWatcher::ClipboardWatcher(Pasteboard &pasteboard, Workspace &workspace, QObject *parent)
    : QObject(parent), m_pasteboard(pasteboard), m_workspace(workspace),
      m_lastChangeCount(pasteboard.changeCount())
{
    m_imageQueue.setObjectName(QStringLiteral("com.morvik.tandrel.image-capture"));
    m_imageQueue.setMaxThreadCount(1);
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
    if (m_reading) {
        m_checkWaiting = true;
        return;
    }
    if (m_pasteboard.changeCount() == m_lastChangeCount)
        return;
    m_lastChangeCount = m_pasteboard.changeCount();
    if (m_ignoreNextChange) {
        m_ignoreNextChange = false;
        return;
    }
    readChange(m_lastChangeCount, false, std::nullopt);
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

ClipboardWatcher::Reading ClipboardWatcher::readPasteboard(PasteboardReader &reader,
                                                           bool pngRejected)
{
    using Kind = Reading::Kind;
    const QStringList types = reader.types();
    const auto read = [&](QLatin1StringView type) -> std::optional<QByteArray> {
        if (!types.contains(type))
            return std::nullopt;
        return reader.data(type);
    };

    if (!pngRejected) {
        QStringList markers = types;
        if (types.contains(ClipboardTypes::passwordManagerHint)) {
            const std::optional<QByteArray> hint = read(ClipboardTypes::passwordManagerHint);
            // A hint the owner offers but will not hand over may well say "secret": skip it.
            if (!hint ||
                QString::fromUtf8(hint->trimmed()) == ClipboardTypes::passwordManagerSecret)
                markers.append(ClipboardTypes::concealedType);
        }
        if (HistoryStore::shouldIgnore(markers))
            return Reading(Kind::ignored);

        if (const std::optional<QByteArray> uris = read(ClipboardTypes::uriList)) {
            const QStringList paths = localPaths(*uris);
            if (!paths.isEmpty())
                return Reading(Kind::files, paths);
        }

        for (const QString &type : ClipboardTypes::textTypes()) {
            if (!types.contains(type))
                continue;
            const std::optional<QByteArray> bytes = reader.data(type);
            if (!bytes)
                continue;
            const QString text = decodeText(type, *bytes);
            if (QStringView(text).trimmed().isEmpty())
                break;
            // Too long: nothing at all is recorded, not even an image offered beside it.
            if (text.toUtf8().size() > maxTextBytes)
                return Reading(Kind::nothing);
            return Reading(Kind::text, {}, text);
        }

        if (const std::optional<QByteArray> png = read(ClipboardTypes::png))
            return Reading(Kind::png, {}, {}, *png);
    }

    if (const std::optional<QByteArray> tiff = read(ClipboardTypes::tiff))
        return Reading(Kind::tiff, {}, {}, *tiff);
    if (const std::optional<QByteArray> jpeg = read(ClipboardTypes::jpeg))
        return Reading(Kind::jpeg, {}, {}, *jpeg);
    return Reading(Kind::nothing);
}

void ClipboardWatcher::readChange(qint64 changeCount, bool pngRejected,
                                  const std::optional<QString> &sourceApp)
{
    auto reading = std::make_shared<Reading>();
    m_reading = true;
    QPointer<ClipboardWatcher> self(this);
    m_pasteboard.read(
        [reading, pngRejected](PasteboardReader &reader) {
            *reading = readPasteboard(reader, pngRejected);
        },
        [self, reading, changeCount, pngRejected, sourceApp](bool complete) {
            if (!self)
                return;
            self->m_reading = false;
            // Types and data must come from one owner: a result that straddles a change is
            // dropped, and the newest change is read afresh.
            const bool current = complete && self->m_pasteboard.changeCount() == changeCount;
            if (current)
                self->decide(changeCount, *reading, pngRejected, sourceApp);
            if (!current || self->m_checkWaiting) {
                self->m_checkWaiting = false;
                self->check();
            }
        });
}

void ClipboardWatcher::decide(qint64 changeCount, const Reading &reading, bool pngRejected,
                              std::optional<QString> sourceApp)
{
    using Kind = Reading::Kind;
    if (reading.kind == Kind::ignored)
        return;
    if (!pngRejected) {
        if (const std::optional<AppWindow> app = m_workspace.frontmostApplication();
            app && !app->name.isEmpty())
            sourceApp = app->name;
    }

    switch (reading.kind) {
    case Kind::ignored:
    case Kind::nothing:
        return;
    case Kind::files:
        report(ClipContent::file(reading.paths), sourceApp);
        return;
    case Kind::text:
        report(ClipContent::text(reading.text), sourceApp);
        return;
    case Kind::png:
        if (const std::optional<ClipboardImage::Normalized> normalized =
                ClipboardImage::normalize(reading.data, std::nullopt, std::nullopt)) {
            report(ClipContent::image(normalized->data, normalized->label()), sourceApp);
            return;
        }
        // An unusable PNG falls through to a TIFF or JPEG of the same copy.
        readChange(changeCount, true, sourceApp);
        return;
    case Kind::tiff:
    case Kind::jpeg:
        normalizeInBackground(reading.data, reading.kind == Kind::tiff, sourceApp);
        return;
    }
}

void ClipboardWatcher::normalizeInBackground(const QByteArray &data, bool isTIFF,
                                             const std::optional<QString> &sourceApp)
{
    QPointer<ClipboardWatcher> self(this);
    m_imageQueue.start([self, data, isTIFF, sourceApp] {
        const std::optional<QByteArray> none;
        const std::optional<ClipboardImage::Normalized> normalized =
            isTIFF ? ClipboardImage::normalize(none, data, none)
                   : ClipboardImage::normalize(none, none, data);
        if (!normalized)
            return;
        // The application object outlives the watcher, so the hop back is always delivered;
        // the pointer tells whether anybody is still listening.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, normalized, sourceApp] {
                if (self)
                    self->report(ClipContent::image(normalized->data, normalized->label()),
                                 sourceApp);
            },
            Qt::QueuedConnection);
    });
}

void ClipboardWatcher::report(const ClipContent &content, const std::optional<QString> &sourceApp)
{
    if (m_onCapture)
        m_onCapture(content, sourceApp);
}
