// The download of one recording's samples.
#include "protocol/Records.h"

#include "protocol/CommandChannel.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

namespace {

// "Načítám data"
constexpr const char* RecordsCaption = "Na\xE8\xEDt\xE1m data";

// Reserved in full on the header's word, so that the samples never move and the peak stays the
// size of the data. The reservation is only address space: pages are touched as samples arrive,
// so a header that lies costs no memory. Where even the address space is refused, the vector
// starts at a capped size and grows as the samples actually come.
constexpr size_t RecordsFallbackCap = (size_t{64} << 20) / sizeof(TFSData);

constexpr size_t AnalogInOffset = offsetof(TFSData, AnalogIn);
static_assert(AnalogInOffset == 12, "the analog value is the last four bytes");

} // namespace

void TRecordVector::Announce(size_t samples) {
    try {
        Records.reserve(Records.size() + samples);
    } catch (const std::bad_alloc&) {
        Records.reserve(Records.size() + std::min(samples, RecordsFallbackCap));
    }
}

void ReadRecords(ILine& port, IProgress& progress, uint32_t index, IRecordSink& sink) {
    const std::string query = ":DATA:REC? " + std::to_string(index) + ",1";
    ReadBlock(
        port, progress, RecordsCaption, query, sizeof(TFSData),
        [&](uint32_t length) {
            sink.Announce((size_t{length} + sizeof(TFSData) - 1) / sizeof(TFSData));
        },
        [&](char* piece, size_t count) {
            ReverseBytes(piece + AnalogInOffset, sizeof(float));
            TFSData sample;
            std::memcpy(&sample, piece, std::min(count, sizeof sample));
            sink.Take(sample);
        });
}

void ReadRecords(ILine& port, IProgress& progress, uint32_t index, std::vector<TFSData>& records) {
    TRecordVector sink(records);
    ReadRecords(port, progress, index, sink);
}
