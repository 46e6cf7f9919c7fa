#pragma once
// The catalog's nine columns as the catalog dialog and varnik-cli show them, in Windows-1250: each
// one's caption, and its cell's text from an entry and the entry's 0-based position.

#include "protocol/Records.h"
#include "protocol/Trigger.h"

#include <string>

struct TCatalogColumn {
    const char* Caption;
    // A catalog holds fewer entries than an int counts: its block's length is 32 bits.
    std::string (*Text)(const TCatalogRecord& record, int index);
};

constexpr int CatalogColumnCount = 9;
extern const TCatalogColumn CatalogColumns[CatalogColumnCount];

// The settings an entry was recorded with, the masks from their low bytes; it has no Count.
TTriggerSettings RecordedSettings(const TCatalogRecord& record);
