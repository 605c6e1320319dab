/*
 * Turns the bytes of a saved history into a list of ClipItem, or into nothing as soon as one entry
 * fails. decode tries the simdjson reader first and turns to the Qt reader only when the parse
 * itself was refused; a wrong shape found after a good parse is final. The fast path gathers each
 * entry's values into ClipItemFields for ClipItem::fromFields to judge, while the Qt path hands
 * the whole object to ClipItem::fromJson. No state is kept between calls.
 */
#include "HistoryFileReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <simdjson.h>

#include <cmath>
#include <string_view>

namespace HistoryFileReader {

namespace {

bool isIntegral(double number)
{
    // NaN fails the equality and the infinities fail the range. The bounds lie just inside 2^63
    // (about 9.223e18), so a later cast to qint64 cannot overflow.
    return number == std::floor(number) && number >= -9.2e18 && number <= 9.2e18;
}

bool isIntegral(const QJsonValue &value)
{
    return value.isDouble() && isIntegral(value.toDouble());
}

// A JSON number that is a whole number within the 64-bit range, as ClipItem::fromJson reads it.
std::optional<qint64> integer(simdjson::dom::element value)
{
    switch (value.type()) {
    case simdjson::dom::element_type::INT64:
        return qint64(int64_t(value));
    case simdjson::dom::element_type::UINT64:
        return std::nullopt; // beyond 9.2e18
    // Numbers written with a fraction or an exponent arrive here: 1e3 gives 1000, 2.5 gives none.
    case simdjson::dom::element_type::DOUBLE: {
        const double number = double(value);
        if (!isIntegral(number))
            return std::nullopt;
        return qint64(number);
    }
    default:
        return std::nullopt;
    }
}

QString toQString(std::string_view text)
{
    // Copies the text, which matters because the view points into memory owned by the parser.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::optional<QString> requiredString(simdjson::dom::object object, std::string_view key)
{
    std::string_view text;
    // The lookup's error travels through the chain, so a missing key, a null and a wrong type all
    // end as none.
    if (object[key].get_string().get(text) != simdjson::SUCCESS)
        return std::nullopt;
    return toQString(text);
}

// Missing or null is none; any other type than a string fails the entry.
bool optionalString(simdjson::dom::object object, std::string_view key, std::optional<QString> &out)
{
    simdjson::dom::element value;
    if (object[key].get(value) != simdjson::SUCCESS || value.is_null()) {
        out.reset();
        return true;
    }
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS)
        return false;
    out = toQString(text);
    return true;
}

std::optional<ClipItem> itemFrom(simdjson::dom::object object)
{
    ClipItemFields fields;
    simdjson::dom::element byteSize;
    if (object["byteSize"].get(byteSize) == simdjson::SUCCESS)
        fields.byteSize = integer(byteSize);
    bool pinned = false;
    // A missing or non-boolean value leaves the field at its default instead of failing here.
    if (object["pinned"].get_bool().get(pinned) == simdjson::SUCCESS)
        fields.pinned = pinned;
    fields.contentHash = requiredString(object, "contentHash");
    fields.createdAt = requiredString(object, "createdAt");
    fields.id = requiredString(object, "id");
    fields.kind = requiredString(object, "kind");
    fields.lastUsedAt = requiredString(object, "lastUsedAt");
    fields.text = requiredString(object, "text");
    // The chain stops at the first mistyped value, so the fields after it are not read.
    fields.optionalsWellTyped = optionalString(object, "imageFilename", fields.imageFilename) &&
                                optionalString(object, "label", fields.label) &&
                                optionalString(object, "pinnedAt", fields.pinnedAt) &&
                                optionalString(object, "shortcutLetter", fields.shortcutLetter) &&
                                optionalString(object, "sourceApp", fields.sourceApp);
    return ClipItem::fromFields(std::move(fields));
}

} // namespace

std::optional<QList<ClipItem>> decodeFast(const QByteArray &bytes, bool *refused)
{
    if (refused)
        *refused = false;
    // Owns the parsed document: every element, object and array below is valid only while it
    // lives.
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    // Only a failure here sets refused; the later returns leave it false.
    if (parser.parse(bytes.constData(), size_t(bytes.size())).get(document) != simdjson::SUCCESS) {
        if (refused)
            *refused = true;
        return std::nullopt;
    }
    simdjson::dom::object snapshot;
    simdjson::dom::element version;
    simdjson::dom::array items;
    // The version must be a whole number, but its value selects nothing.
    if (document.get_object().get(snapshot) != simdjson::SUCCESS ||
        snapshot["version"].get(version) != simdjson::SUCCESS || !integer(version) ||
        snapshot["items"].get_array().get(items) != simdjson::SUCCESS)
        return std::nullopt;

    QList<ClipItem> decoded;
    // Only a reservation; append still grows the list if the count falls short.
    decoded.reserve(qsizetype(items.size()));
    for (simdjson::dom::element value : items) {
        simdjson::dom::object object;
        if (value.get_object().get(object) != simdjson::SUCCESS)
            return std::nullopt;
        std::optional<ClipItem> item = itemFrom(object);
        if (!item)
            return std::nullopt;
        decoded.append(std::move(*item));
    }
    return decoded;
}

std::optional<QList<ClipItem>> decodeWithQt(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject snapshot = document.object();
    const QJsonValue items = snapshot.value(u"items");
    // A missing key yields an undefined value, which fails both type checks.
    if (!isIntegral(snapshot.value(u"version")) || !items.isArray())
        return std::nullopt;

    const QJsonArray array = items.toArray();
    QList<ClipItem> decoded;
    decoded.reserve(array.size());
    for (const QJsonValueConstRef value : array) {
        if (!value.isObject())
            return std::nullopt;
        std::optional<ClipItem> item = ClipItem::fromJson(value.toObject());
        if (!item)
            return std::nullopt;
        decoded.append(std::move(*item));
    }
    return decoded;
}

std::optional<QList<ClipItem>> decode(const QByteArray &bytes)
{
    bool refused = false;
    std::optional<QList<ClipItem>> decoded = decodeFast(bytes, &refused);
    // For example, {"version":1,"items":[5]} parses, so its failure stands without a second
    // attempt, while empty input is refused and goes through both readers.
    if (refused)
        return decodeWithQt(bytes);
    return decoded;
}

} // namespace HistoryFileReader
