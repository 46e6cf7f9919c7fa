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

// Takes a download's samples as they arrive, in order, each with AnalogIn in native byte order.
class IRecordSink {
public:
    virtual ~IRecordSink() = default;
    // How many samples the block's header announces, before the first arrives; a lying header
    // may announce more than ever come.
    virtual void Announce(size_t samples) { (void)samples; }
    virtual void Take(const TFSData& sample) = 0;
};

// Appends to a vector, reserved in full on the header's word.
class TRecordVector : public IRecordSink {
public:
    explicit TRecordVector(std::vector<TFSData>& records) : Records(records) {}
    void Announce(size_t samples) override;
    void Take(const TFSData& sample) override { Records.push_back(sample); }

private:
    std::vector<TFSData>& Records;
};

// ":DATA:REC? <index>,1" under the progress window; hands every sample to `sink`. The index is
// sent in full.
void ReadRecords(ILine& port, IProgress& progress, uint32_t index, IRecordSink& sink);
// The same, appending every sample to `records`.
void ReadRecords(ILine& port, IProgress& progress, uint32_t index, std::vector<TFSData>& records);
