#include "HistoryStore.h"
#include "SearchCache.h"

HistoryStore::~HistoryStore() = default;
