/*
 * Converts history entries to and from their JSON form, with the date, UUID and hash helpers this
 * needs. Reading goes through ClipItemFields: fromJson only collects the members, and fromFields
 * checks them and accepts or rejects the entry as a whole. Writing has two routes, toJson through
 * a QJsonObject and appendJson straight into a byte buffer, which have to agree on member names
 * and on when an optional one is left out. A new member therefore touches both writers, the
 * collecting step, the checks and the comparison operator.
 */
#include "ClipItem.h"

#include <QCryptographicHash>
#include <QJsonValue>
#include <QTimeZone>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

QString clipKindName(ClipKind kind)
{
    switch (kind) {
    case ClipKind::text:
        return QStringLiteral("text");
    case ClipKind::image:
        return QStringLiteral("image");
    case ClipKind::file:
        return QStringLiteral("file");
    }
    return {};
}

std::optional<ClipKind> clipKindFromName(const QString &name)
{
    if (name == u"text")
        return ClipKind::text;
    if (name == u"image")
        return ClipKind::image;
    if (name == u"file")
        return ClipKind::file;
    return std::nullopt;
}

bool ClipItem::operator==(const ClipItem &other) const
{
    // Compared field by field, so a field added to the struct is ignored here until it is listed.
    // Dates compare as moments in time, not by their zone.
    return id == other.id && kind == other.kind && text == other.text &&
           imageFilename == other.imageFilename && label == other.label &&
           contentHash == other.contentHash && createdAt == other.createdAt &&
           lastUsedAt == other.lastUsedAt && pinned == other.pinned && pinnedAt == other.pinnedAt &&
           shortcutLetter == other.shortcutLetter && sourceApp == other.sourceApp &&
           byteSize == other.byteSize;
}

QString ClipItem::hash(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString ClipItem::hash(const QString &text)
{
    return hash(text.toUtf8());
}

QString formatHistoryDate(const QDateTime &date)
{
    // The Z is literal text, so the conversion to UTC has to come first. Milliseconds are dropped,
    // and an invalid date gives an empty string.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

std::optional<QDateTime> parseHistoryDate(const QString &text)
{
    // The form the file is written in, without the general ISO parser: a launch reads two dates
    // per entry.
    if (text.size() == 20 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u'T' &&
        text.at(13) == u':' && text.at(16) == u':' && text.at(19) == u'Z') {
        // Gives -1 when a character is not an ASCII digit, which no month, day, hour, minute or
        // second can be, so the date or time built from it is invalid.
        const auto number = [&text](int from, int length) {
            int value = 0;
            for (int i = from; i < from + length; ++i) {
                const char16_t c = text.at(i).unicode();
                if (c < u'0' || c > u'9')
                    return -1;
                value = value * 10 + (c - u'0');
            }
            return value;
        };
        const QDate day(number(0, 4), number(5, 2), number(8, 2));
        const QTime time(number(11, 2), number(14, 2), number(17, 2));
        // The year needs its own test because QDate accepts negative years, so the -1 for a bad
        // digit would pass as a valid one. A failure here is not final: the text still goes to
        // Qt's parser below.
        if (number(0, 4) > 0 && day.isValid() && time.isValid())
            return QDateTime(day, time, Qt::UTC);
    }
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    // Qt reads a date without a zone as local time; the file always names its zone.
    if (!date.isValid() || date.timeSpec() == Qt::LocalTime)
        return std::nullopt;
    // Other offsets are normalised: "2024-05-01T12:00:00+02:00" becomes 10:00:00 UTC.
    return date.toUTC();
}

QString formatHistoryUuid(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject ClipItem::toJson() const
{
    QJsonObject object;
    object.insert(u"byteSize", byteSize);
    object.insert(u"contentHash", contentHash);
    object.insert(u"createdAt", formatHistoryDate(createdAt));
    object.insert(u"id", formatHistoryUuid(id));
    // An absent optional is left out rather than written as null; optionalString reads both as
    // none.
    if (imageFilename)
        object.insert(u"imageFilename", *imageFilename);
    object.insert(u"kind", clipKindName(kind));
    if (label)
        object.insert(u"label", *label);
    object.insert(u"lastUsedAt", formatHistoryDate(lastUsedAt));
    object.insert(u"pinned", pinned);
    if (pinnedAt)
        object.insert(u"pinnedAt", formatHistoryDate(*pinnedAt));
    if (shortcutLetter)
        object.insert(u"shortcutLetter", *shortcutLetter);
    if (sourceApp)
        object.insert(u"sourceApp", *sourceApp);
    object.insert(u"text", text);
    return object;
}

namespace {

std::optional<QString> requiredString(const QJsonObject &object, QStringView key)
{
    // A missing key yields an undefined value, so missing, null and mistyped members all end as
    // none here. An empty string is accepted.
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Missing or null is none; any other type than a string fails the entry.
bool optionalString(const QJsonObject &object, QStringView key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

std::optional<qint64> requiredInteger(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The bounds lie just inside the qint64 range (about 9.22e18). 3.0 passes as 3, while 1.5
    // fails the floor test. The double serves only for these checks; toInteger then returns the
    // value without the rounding a double brings to large integers.
    if (number != std::floor(number) || number < -9.2e18 || number > 9.2e18)
        return std::nullopt;
    return value.toInteger();
}

} // namespace

std::optional<ClipItem> ClipItem::fromJson(const QJsonObject &object)
{
    ClipItemFields fields;
    fields.byteSize = requiredInteger(object, u"byteSize");
    const QJsonValue pinned = object.value(u"pinned");
    if (pinned.isBool())
        fields.pinned = pinned.toBool();
    fields.contentHash = requiredString(object, u"contentHash");
    fields.createdAt = requiredString(object, u"createdAt");
    fields.id = requiredString(object, u"id");
    fields.kind = requiredString(object, u"kind");
    fields.lastUsedAt = requiredString(object, u"lastUsedAt");
    fields.text = requiredString(object, u"text");
    // The chain stops at the first mistyped member and leaves the later ones unread, which costs
    // nothing because fromFields then rejects the whole entry.
    fields.optionalsWellTyped = optionalString(object, u"imageFilename", fields.imageFilename) &&
                                optionalString(object, u"label", fields.label) &&
                                optionalString(object, u"pinnedAt", fields.pinnedAt) &&
                                optionalString(object, u"shortcutLetter", fields.shortcutLetter) &&
                                optionalString(object, u"sourceApp", fields.sourceApp);
    return fromFields(std::move(fields));
}

std::optional<ClipItem> ClipItem::fromFields(ClipItemFields fields)
{
    // Has to come before the dereferences below, which rely on every required member being
    // present.
    if (!fields.byteSize || !fields.pinned || !fields.contentHash || !fields.createdAt ||
        !fields.id || !fields.kind || !fields.lastUsedAt || !fields.text ||
        !fields.optionalsWellTyped)
        return std::nullopt;

    ClipItem item;
    const auto kind = clipKindFromName(*fields.kind);
    const auto createdAt = parseHistoryDate(*fields.createdAt);
    const auto lastUsedAt = parseHistoryDate(*fields.lastUsedAt);
    // Only the bare 36-character form counts as a UUID; QUuid would also take braces.
    const QUuid id = fields.id->size() == 36 ? QUuid::fromString(*fields.id) : QUuid();
    // QUuid answers the nil UUID for text that is not a UUID as well; the nil text is valid.
    if (!kind || !createdAt || !lastUsedAt ||
        (id.isNull() && *fields.id != u"00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    // A pinnedAt that is present but does not parse rejects the entry instead of being dropped.
    // Whether it agrees with pinned is not checked.
    if (fields.pinnedAt) {
        item.pinnedAt = parseHistoryDate(*fields.pinnedAt);
        if (!item.pinnedAt)
            return std::nullopt;
    }

    item.id = id;
    item.kind = *kind;
    // fields is this function's own copy, so its strings can be moved out; the checks that read
    // them are done by now.
    item.text = std::move(*fields.text);
    item.imageFilename = std::move(fields.imageFilename);
    item.label = std::move(fields.label);
    item.contentHash = std::move(*fields.contentHash);
    item.createdAt = *createdAt;
    item.lastUsedAt = *lastUsedAt;
    item.pinned = *fields.pinned;
    item.shortcutLetter = std::move(fields.shortcutLetter);
    item.sourceApp = std::move(fields.sourceApp);
    item.byteSize = *fields.byteSize;
    return item;
}

namespace {

// Takes an unsigned char because the bytes of multi-byte UTF-8 characters are 0x80 and up: as
// signed values they would be negative and count as control characters. They pass through
// unescaped.
bool needsEscape(unsigned char c)
{
    return c < 0x20 || c == '"' || c == '\\' || c == '/';
}

// The index of the first byte at or after from that must be escaped, or size.
qsizetype nextEscape(const char *data, qsizetype from, qsizetype size)
{
    qsizetype i = from;
#ifdef __SSE2__
    // Texts run for hundreds of bytes between escapes; sixteen at a time keeps encoding at
    // memory speed.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    // Stops while a full sixteen bytes remain, so the load never reads past size. The load is the
    // unaligned one because from can be any index.
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        // SSE2 has no unsigned less-than for bytes. The smaller of a byte and 0x1F equals the byte
        // exactly when it is at most 0x1F: 0x0A stays 0x0A and matches, 0xC3 becomes 0x1F and does
        // not.
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, slash)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, backslash), control));
        // The mask has one bit per byte, the lowest for the first byte, so the count of trailing
        // zeros is the offset of the first match: at i = 32 a mask of 0x0030 gives 36.
        if (const int mask = _mm_movemask_epi8(special))
            return i + __builtin_ctz(unsigned(mask));
    }
#endif
    // Handles the last bytes, fewer than sixteen, or the whole text when built without SSE2.
    for (; i < size; ++i) {
        if (needsEscape(static_cast<unsigned char>(data[i])))
            return i;
    }
    return size;
}

void appendJsonString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    const char *data = utf8.constData();
    const qsizetype size = utf8.size();
    out.append('"');
    qsizetype runStart = 0;
    for (;;) {
        // Copies the stretch up to the next escape in one go, then the escape itself. For a/b the
        // first pass appends a and \/, and the second starts at index 2, appends b and ends at
        // size. An empty text leaves just the two quotes.
        const qsizetype i = nextEscape(data, runStart, size);
        out.append(data + runStart, i - runStart);
        if (i == size)
            break;
        runStart = i + 1;
        const auto c = static_cast<unsigned char>(data[i]);
        switch (c) {
        case '"':
            out.append("\\\"", 2);
            break;
        case '\\':
            out.append("\\\\", 2);
            break;
        case '/':
            out.append("\\/", 2);
            break;
        case '\b':
            out.append("\\b", 2);
            break;
        case '\f':
            out.append("\\f", 2);
            break;
        case '\n':
            out.append("\\n", 2);
            break;
        case '\r':
            out.append("\\r", 2);
            break;
        case '\t':
            out.append("\\t", 2);
            break;
        default: {
            const char escape[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escape, 6);
        }
        }
    }
    out.append('"');
}

void appendMember(QByteArray &out, const char *name, const QString &value)
{
    // name is copied as it stands, so it has to bring its own leading comma, quotes and colon and
    // need no escaping.
    out.append(name);
    appendJsonString(out, value);
}

// The file's date form written straight from the time since the epoch: every save writes two
// dates per entry, and QDateTime's formatter costs more than the rest of a short entry.
void appendDateMember(QByteArray &out, const char *name, const QDateTime &date)
{
    out.append(name);
    if (!date.isValid()) {
        appendJsonString(out, formatHistoryDate(date));
        return;
    }
    const qint64 msecs = date.toMSecsSinceEpoch();
    // Rounds down rather than towards zero, for times before 1970: -1 ms is second -1, which is
    // 23:59:59 on 1969-12-31.
    const qint64 seconds = msecs / 1000 - (msecs % 1000 < 0 ? 1 : 0);
    const qint64 secondOfDay = ((seconds % 86400) + 86400) % 86400;
    // Days since 1970-01-01 to a civil date (proleptic Gregorian, as Qt counts).
    const qint64 days = (seconds - secondOfDay) / 86400 + 719468;
    // Days are now counted from 1 March of year 0, so a leap day comes last in its year. An era is
    // 400 years, or 146097 days; the adjustment for negative values makes the division round down.
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month 0 is March, so 10 and 11 are January and February of the next calendar year. For
    // 2024-02-29, dayOfEra is 8765, yearOfEra 23 and dayOfYear 365; that gives shifted month 11,
    // day 29, month 2 and year 23 + 2000 + 1.
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    const qint64 day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const qint64 month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // The template below has room for exactly four year digits; other years go through the general
    // formatter.
    if (year < 1 || year > 9999) {
        appendJsonString(out, formatHistoryDate(date));
        return;
    }
    // The opening quote is part of the template, so the offsets below are one more than in the
    // bare date. The 22 characters are the quote, the 20 of the date and the terminator, which is
    // not copied out.
    char text[22] = "\"0000-00-00T00:00:00Z";
    // Fills digits from the right, which pads with zeros: put(6, 2, 2) writes 2 at index 7 and 0
    // at index 6.
    const auto put = [&text](int at, qint64 value, int digits) {
        for (int i = at + digits - 1; i >= at; --i, value /= 10)
            text[i] = char('0' + value % 10);
    };
    put(1, year, 4);
    put(6, month, 2);
    put(9, day, 2);
    put(12, secondOfDay / 3600, 2);
    put(15, secondOfDay / 60 % 60, 2);
    put(18, secondOfDay % 60, 2);
    out.append(text, 21);
    out.append('"');
}

} // namespace

// Hand-written because the history file must come out byte for byte the same (sorted members,
// escaped slashes), and because it is rewritten on every change.
void ClipItem::appendJson(QByteArray &out) const
{
    // byteSize sorts first and is written unconditionally, so each later member can begin with a
    // comma whichever optionals are absent. A new member has to be placed here by hand in key
    // order; toJson gets that order from QJsonObject.
    out.append("{\"byteSize\":");
    out.append(QByteArray::number(byteSize));
    appendMember(out, ",\"contentHash\":", contentHash);
    appendDateMember(out, ",\"createdAt\":", createdAt);
    out.append(",\"id\":\"");
    // Hexadecimal digits and hyphens need no escaping, so the UUID skips appendJsonString. The
    // upper case matches formatHistoryUuid.
    out.append(id.toByteArray(QUuid::WithoutBraces).toUpper());
    out.append('"');
    if (imageFilename)
        appendMember(out, ",\"imageFilename\":", *imageFilename);
    appendMember(out, ",\"kind\":", clipKindName(kind));
    if (label)
        appendMember(out, ",\"label\":", *label);
    appendDateMember(out, ",\"lastUsedAt\":", lastUsedAt);
    out.append(pinned ? ",\"pinned\":true" : ",\"pinned\":false");
    if (pinnedAt)
        appendDateMember(out, ",\"pinnedAt\":", *pinnedAt);
    if (shortcutLetter)
        appendMember(out, ",\"shortcutLetter\":", *shortcutLetter);
    if (sourceApp)
        appendMember(out, ",\"sourceApp\":", *sourceApp);
    appendMember(out, ",\"text\":", text);
    out.append('}');
}
