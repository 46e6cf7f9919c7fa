// The download of one recording's samples.
#include "protocol/Records.h"

#include "protocol/CommandChannel.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

// "Načítám data"
constexpr const char* RecordsCaption = "Na\xE8\xEDt\xE1m data";

// 64 MiB of samples reserved at most on the header's word; beyond that the vector grows as the
// samples actually arrive.
constexpr size_t RecordsReserveCap = (size_t{64} << 20) / sizeof(TFSData);

constexpr size_t AnalogInOffset = offsetof(TFSData, AnalogIn);
static_assert(AnalogInOffset == 12, "the analog value is the last four bytes");

} // namespace

void ReadRecords(ILine& port, IProgress& progress, uint32_t index,
                 std::vector<TFSData>& records) {
    const std::string query = ":DATA:REC? " + std::to_string(index) + ",1";
    ReadBlock(
        port, progress, RecordsCaption, query, sizeof(TFSData),
        [&](uint32_t length) {
            records.reserve(records.size() +
                            std::min<size_t>(length / sizeof(TFSData), RecordsReserveCap));
        },
        [&](char* piece, size_t count) {
            ReverseBytes(piece + AnalogInOffset, sizeof(float));
            TFSData sample;
            std::memcpy(&sample, piece, std::min(count, sizeof sample));
            records.push_back(sample);
        });
}
