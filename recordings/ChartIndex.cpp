/*
 * Summarises a recording's samples in blocks and groups of blocks, notes where its time steps
 * back, and uses both to find the sample nearest a time without converting every stamp. Build does
 * this in one pass over the records, comparing integer keys and converting few stamps to date-time
 * values. NearestSample searches the ordered stretches by halving, or, when Build gave up on
 * stretches, passes over blocks by their time ranges. The index must be built anew when the
 * records change; NearestSample itself only notices a different count.
 */
#include "recordings/ChartIndex.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

int FromBcd(uint8_t b) {
    return 10 * (b >> 4) + (b & 0x0F);
}

} // namespace

// Keeps the last converted date, so a run of samples from one day costs only integer arithmetic, a
// division and an addition each. One converter should therefore serve a whole loop.
TDateTime TStampConverter::operator()(const TBcdTimeStamp& stamp) {
    const uint32_t key = uint32_t{stamp.Year} << 16 | uint32_t{stamp.Month} << 8 | stamp.Day;
    if (key != DateKey) {
        // The full conversion checks the date (and throws its error) before the time.
        TBcdTimeStamp midnight = stamp;
        midnight.Hour = midnight.Minute = midnight.Second = midnight.Hundredths = 0;
        Date = TimeStampToDateTime(midnight);
        // Set only after the conversion succeeded: if it throws, Date and DateKey still belong
        // together.
        DateKey = key;
    }
    const int hour = FromBcd(stamp.Hour), minute = FromBcd(stamp.Minute);
    const int second = FromBcd(stamp.Second);
    // Hundredths is read as a plain number, while the other fields are decoded from BCD, 0x59
    // giving 59.
    if (hour >= 24 || minute >= 60 || second >= 60 || stamp.Hundredths >= 100)
        return TimeStampToDateTime(stamp); // throws the time's own error
    // The same arithmetic as the date plus EncodeTime, so the same double.
    const int64_t ms = ((hour * 60 + minute) * 60 + second) * 1000LL + stamp.Hundredths * 10;
    // For 12:00:00.50 ms is 43200500, a little over half a day.
    return Date + static_cast<double>(ms) / 86400000.0;
}

void TChartIndex::Clear() {
    BlockList = {};
    GroupList = {};
    Stretches = {};
    SampleCount = 0;
    // An inverted range stands for no samples; Build leaves the same values for an empty
    // recording, which still counts as built.
    FirstTime = 1.7e300;
    LastTime = -1.7e300;
    Valid = false;
}

namespace {

// The decoding of FromBcd as a table, for the loop over every sample. The largest entry, for 0xFF,
// is 165 and fits the byte.
constexpr std::array<uint8_t, 256> DecodedBcd = [] {
    std::array<uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = static_cast<uint8_t>(10 * (b >> 4) + (b & 0x0F));
    return table;
}();

} // namespace

void TChartIndex::Build(const std::vector<TFSData>& records) {
    Clear();
    const size_t count = records.size();
    const size_t blocks = (count + BlockSize - 1) / BlockSize;
    // Limits how many stretches are worth keeping. One is always allowed, so a short recording in
    // order never counts as disordered.
    const size_t maxStretches = std::max<size_t>(1, count / SamplesPerStretch);
    BlockList.resize(blocks);
    Stretches.push_back(0);
    bool ordered = true;
    TStampConverter convert;
    // Samples are ordered by an integer key of their decoded fields, which orders them as their
    // date-time values do (for stamps that convert), so only each block's earliest and latest
    // sample is converted.
    uint32_t dateBytes = UINT32_MAX;
    uint64_t dateKey = 0, previous = 0;
    double timeMin = 1.7e300, timeMax = -1.7e300;
    try {
        for (size_t b = 0; b < blocks; ++b) {
            const size_t first = b * BlockSize, last = std::min(first + BlockSize, count);
            uint64_t minKey = UINT64_MAX, maxKey = 0;
            size_t minAt = first, maxAt = first;
            // A block with no values at all keeps this inverted range, which changes nothing when
            // merged into its group.
            float minValue = std::numeric_limits<float>::infinity(), maxValue = -minValue;
            uint32_t nans = 0;
            size_t firstBack = last;
            bool restOrdered = true;
            for (size_t i = first; i < last; ++i) {
                const TBcdTimeStamp& stamp = records[i].Time;
                const uint32_t bytes =
                    uint32_t{stamp.Year} << 16 | uint32_t{stamp.Month} << 8 | stamp.Day;
                if (bytes != dateBytes) {
                    convert(stamp); // throws for an impossible date or time
                    dateBytes = bytes;
                    // Month and day get 16 and 32 places, more than they need, so the key rises
                    // with the date: 8, 12, 31 gives 4511 and 9, 1, 1 gives 4641. The gaps do no
                    // harm, as only the order matters.
                    dateKey = (DecodedBcd[stamp.Year] * 16u + DecodedBcd[stamp.Month]) * 32u +
                              DecodedBcd[stamp.Day];
                }
                const unsigned hour = DecodedBcd[stamp.Hour], minute = DecodedBcd[stamp.Minute];
                const unsigned second = DecodedBcd[stamp.Second];
                // Called only for the error it throws; the key below relies on each field being in
                // range.
                if (hour >= 24 || minute >= 60 || second >= 60 || stamp.Hundredths >= 100)
                    convert(stamp);
                const uint64_t key =
                    (((dateKey * 24 + hour) * 60 + minute) * 60 + second) * 100 + stamp.Hundredths;
                if (key < minKey) {
                    minKey = key;
                    minAt = i;
                }
                if (key >= maxKey) {
                    maxKey = key;
                    maxAt = i;
                }
                // Compares across block borders too. Equal times do not break a stretch: times 1,
                // 2, 2, 1, 3 give the starts 0 and 3.
                if (key < previous && i > 0 && ordered) {
                    // One step back too many empties the list for good, and an empty list is what
                    // marks the recording as having no usable stretches.
                    if (Stretches.size() == maxStretches) {
                        ordered = false;
                        Stretches = {};
                    } else {
                        Stretches.push_back(i);
                    }
                }
                // Looks only inside the block, for drawing it as two ordered parts: times 5, 6, 3,
                // 4 put the first step back at offset 2 with the rest in order. A second step back
                // clears restOrdered.
                if (key < previous && i > first) {
                    if (firstBack == last)
                        firstBack = i;
                    else
                        restOrdered = false;
                }
                // Must come before the NaN check, since a sample without a value still takes part
                // in the time order.
                previous = key;
                const float v = records[i].AnalogIn;
                if (std::isnan(v)) {
                    ++nans;
                    continue;
                }
                minValue = std::min(minValue, v);
                maxValue = std::max(maxValue, v);
            }
            const double minTime = convert(records[minAt].Time);
            const double maxTime = convert(records[maxAt].Time);
            // The offset goes into one byte, so BlockSize must stay at 255 or below. Without a
            // step back it equals the block's length, leaving the second part empty.
            BlockList[b] = {minTime,    maxTime, minValue,
                            maxValue,   nans,    static_cast<uint8_t>(firstBack - first),
                            restOrdered};
            timeMin = std::min(timeMin, minTime);
            timeMax = std::max(timeMax, maxTime);
        }
    } catch (...) {
        // A stamp that cannot be converted leaves an empty index, not a half-filled one, and the
        // caller gets the error.
        Clear();
        throw;
    }
    // Assigning {} removes the elements but may keep the capacity, which MemoryBytes counts.
    if (!ordered)
        Stretches.shrink_to_fit();
    GroupList.resize((blocks + GroupBlocks - 1) / GroupBlocks);
    for (size_t g = 0; g < GroupList.size(); ++g) {
        TChartBlock& group = GroupList[g];
        const size_t first = g * GroupBlocks, last = std::min(first + GroupBlocks, blocks);
        // The copy also brings the first block's FirstBack and RestOrdered, which the merge leaves
        // alone, so in a group they say nothing about the group as a whole.
        group = BlockList[first];
        for (size_t b = first + 1; b < last; ++b) {
            const TChartBlock& block = BlockList[b];
            group.MinTime = std::min(group.MinTime, block.MinTime);
            group.MaxTime = std::max(group.MaxTime, block.MaxTime);
            group.MinValue = std::min(group.MinValue, block.MinValue);
            group.MaxValue = std::max(group.MaxValue, block.MaxValue);
            group.NaNCount += block.NaNCount;
        }
    }
    SampleCount = count;
    FirstTime = timeMin;
    LastTime = timeMax;
    Valid = true;
}

size_t TChartIndex::MemoryBytes() const {
    return (BlockList.capacity() + GroupList.capacity()) * sizeof(TChartBlock) +
           Stretches.capacity() * sizeof(size_t);
}

// Returns the stored position of the sample closest to `time`, the lowest one among equals, or
// SIZE_MAX when the index does not fit the records or there is nothing to compare. Each ordered
// stretch offers at most two candidates, the samples on either side of `time`.
size_t NearestSample(const std::vector<TFSData>& records, const TChartIndex& index, double time) {
    size_t best = SIZE_MAX;
    double bestDistance = std::numeric_limits<double>::infinity();
    TStampConverter convert;
    const auto consider = [&](size_t i) {
        const double distance = std::fabs(convert(records[i].Time) - time);
        if (distance < bestDistance || (distance == bestDistance && i < best)) {
            best = i;
            bestDistance = distance;
        }
    };
    if (!index.Built() || index.Count() != records.size() || records.empty() || std::isnan(time))
        return SIZE_MAX;
    if (!index.Disordered()) {
        const std::vector<size_t>& starts = index.StretchStarts();
        for (size_t s = 0; s < starts.size(); ++s) {
            size_t first = starts[s], last = s + 1 < starts.size() ? starts[s + 1] : records.size();
            const size_t begin = first;
            while (first < last) { // the first sample at or after `time`
                const size_t middle = first + (last - first) / 2;
                if (convert(records[middle].Time) < time)
                    first = middle + 1;
                else
                    last = middle;
            }
            // The one before may tie with earlier samples of the same time: take the first of them.
            if (first > begin) {
                size_t before = first - 1;
                const double t = convert(records[before].Time);
                // For times 1, 4, 4, 4, 9 and `time` 5 the search above stops at position 4, the
                // one before is 3, and this one goes back to 1.
                size_t lo = begin, hi = before;
                while (lo < hi) {
                    const size_t middle = lo + (hi - lo) / 2;
                    if (convert(records[middle].Time) < t)
                        lo = middle + 1;
                    else
                        hi = middle;
                }
                consider(lo);
            }
            // Past the end of the stretch there is no sample at or after `time`. Otherwise the
            // search already stopped at the first of equal times.
            if (first < (s + 1 < starts.size() ? starts[s + 1] : records.size()))
                consider(first);
        }
        return best;
    }
    const std::vector<TChartBlock>& blocks = index.Blocks();
    for (size_t b = 0; b < blocks.size(); ++b) {
        // The least distance a sample of the block can have, zero when `time` lies within its
        // range. A block from 10 to 20 is 5 away from 25 and is passed over once a sample within 3
        // is known.
        const double gap = std::max({blocks[b].MinTime - time, time - blocks[b].MaxTime, 0.0});
        if (gap > bestDistance)
            continue;
        const size_t first = b * TChartIndex::BlockSize;
        const size_t last = std::min(first + TChartIndex::BlockSize, records.size());
        for (size_t i = first; i < last; ++i)
            consider(i);
    }
    return best;
}
