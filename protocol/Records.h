#pragma once
// One catalog entry and one sample, and the two block readers that fetch them.

#include "protocol/varnik.h"

#include <cstdint>
#include <string_view>
#include <vector>

class ILine;
class IProgress;

struct TCatalogRecord {
    uint32_t RecordCount;
    uint32_t TriggerSource; // only the low byte is used
    uint32_t ExtRising;     // only the low byte is used
    uint32_t ExtFalling;    // only the low byte is used
    float Timer;
    float AlarmLow;
    float AlarmHigh;
    float AlarmTInt;
};

#pragma pack(push, 1)
struct TFSData {
    uint8_t TriggerSource;
    uint8_t ExtRising;
    uint8_t ExtFalling;
    uint8_t Reserved;
    TBcdTimeStamp Time;
    uint8_t DigitalIn;
    float AnalogIn; // big-endian on the wire, native order in memory
};
#pragma pack(pop)
static_assert(sizeof(TFSData) == 16, "a sample is exactly sixteen bytes on the wire");

constexpr size_t CatalogEntrySize = 60;

// Parses one 60-byte entry "%lu,%lu,#H%X,#H%X,#H%X,%f,%f,%f,%f" without reading past its 60 bytes.
// An entry that does not match yields a zeroed record (fields parsed before the mismatch excepted).
TCatalogRecord ParseCatalogEntry(std::string_view entry);

// ":DATA:CAT?" under the progress window; appends every entry to `catalog`.
void ReadCatalog(ILine& port, IProgress& progress, std::vector<TCatalogRecord>& catalog);

// ":DATA:REC? <index>,1" under the progress window; appends every sample to `records`, with
// AnalogIn in native byte order. The index is sent in full.
void ReadRecords(ILine& port, IProgress& progress, uint32_t index, std::vector<TFSData>& records);
