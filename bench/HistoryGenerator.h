#pragma once

#include <QList>
#include <QString>

#include <memory>

#include "ClipContent.h"
#include "HistoryStore.h"

// A realistic clipboard history for benchmarks: mostly short texts (words, sentences, URLs,
// code lines), a few tens of 10-100 KB texts per 5,000 entries, some accented Latin, CJK and
// emoji, file lists and small fake PNG images. The same seed always gives the same contents,
// and no two contents share a fingerprint.
QList<ClipContent> generateHistoryContents(int count, quint32 seed);

// Writes the contents as a history into directory ("history.json" plus one file per image) in
// one go, the first content being the most recently used, then constructs and loads a store on
// it. Much faster than adding one by one, which rewrites the history file on every add.
std::unique_ptr<HistoryStore> makeFilledStore(const QString &directory,
                                              const QList<ClipContent> &contents, quint32 seed);
