// The catalog: its 60-byte entries and the block that carries them.
#include "protocol/CommandChannel.h"
#include "protocol/Records.h"
#include "protocol/ScanText.h"

#include <algorithm>

namespace {

// "Načítám seznam záznamů"
constexpr const char* CatalogCaption = "Na\xE8\xEDt\xE1m seznam z\xE1znam\xF9";

// A lying header must not make us reserve more than this before the entries arrive.
constexpr size_t CatalogReserveCap = 65536;

} // namespace

TCatalogRecord ParseCatalogEntry(std::string_view entry) {
    // "%lu,%lu,#H%X,#H%X,#H%X,%f,%f,%f,%f": fields up to the first mismatch are kept.
    TCatalogRecord record{};
    std::string_view text = entry.substr(0, CatalogEntrySize);
    uint32_t position = 0;
    if (!ScanUnsigned(text, position) || !ScanChar(text, ','))
        return record;
    if (!ScanUnsigned(text, record.RecordCount))
        return record;
    for (uint32_t* mask : {&record.TriggerSource, &record.ExtRising, &record.ExtFalling}) {
        if (!ScanChar(text, ',') || !ScanChar(text, '#') || !ScanChar(text, 'H') ||
            !ScanHex(text, *mask))
            return record;
    }
    for (float* value : {&record.Timer, &record.AlarmLow, &record.AlarmHigh, &record.AlarmTInt}) {
        if (!ScanChar(text, ',') || !ScanFloat(text, *value))
            return record;
    }
    return record;
}

void ReadCatalog(ILine& port, IProgress& progress, std::vector<TCatalogRecord>& catalog) {
    ReadBlock(
        port, progress, CatalogCaption, ":DATA:CAT?", CatalogEntrySize,
        [&](uint32_t length) {
            catalog.reserve(catalog.size() +
                            std::min<size_t>(length / CatalogEntrySize, CatalogReserveCap));
        },
        [&](char* piece, size_t count) {
            catalog.push_back(ParseCatalogEntry(std::string_view(piece, count)));
        });
}
