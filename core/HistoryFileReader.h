#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

#include "ClipItem.h"

// Reads the history file: the whole file or nothing, so one entry that does not read (under
// ClipItem::fromJson's rules) makes the file unreadable.
namespace HistoryFileReader {

// simdjson first (several times faster than QJsonDocument and allocating far less); a document
// that simdjson refuses is given to QJsonDocument, so both accept the same files.
std::optional<QList<ClipItem>> decode(const QByteArray &bytes);

// The two readers on their own, for tests and benchmarks.
std::optional<QList<ClipItem>> decodeFast(const QByteArray &bytes, bool *refused = nullptr);
std::optional<QList<ClipItem>> decodeWithQt(const QByteArray &bytes);

} // namespace HistoryFileReader
