/*
 * Summarises samples into blocks of 64 and groups of 16 blocks, and notes where time steps back.
 * Append() carries the state of the unfinished block in Open from call to call and rewrites that
 * block's summary and its group's each time, so the index can be read between calls. Finish()
 * gives up the stretch starts when there are too many, and NearestSample() then searches by block
 * time ranges instead of by bisection.
 */
#include "model/ChartIndex.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

void TChartIndex::Clear() {
    BlockList = {};
    GroupList = {};
    Stretches = {};
    SampleCount = 0;
    FirstTime = 1.7e300;
    LastTime = -1.7e300;
    Valid = false;
    Open = {};
    Convert = {};
    // Three packed date bytes never reach this value, so the first sample's date is always
    // converted and checked.
    DateBytes = UINT32_MAX;
    DateKey = Previous = 0;
    Dropped = false;
}

size_t TChartIndex::MaxStretches() const {
    // At least one stretch is allowed, however short the recording; 10000 samples allow 10000 /
    // 256 = 39.
    return std::max<size_t>(1, SampleCount / SamplesPerStretch);
}

void TChartIndex::Reserve(size_t samples) {
    BlockList.reserve((samples + BlockSize - 1) / BlockSize);
    GroupList.reserve((samples + GroupSize - 1) / GroupSize);
}

void TChartIndex::Build(const std::vector<TFSData>& records) {
    Clear();
    Reserve(records.size());
    Append(records);
    Finish();
}

void TChartIndex::Finish() {
    if (Disordered() && !Stretches.empty()) {
        Stretches = {};
        // The starts are lost now, so a later Append() can't continue from here and begins again
        // at sample 0.
        Dropped = true;
    }
    // Built in pieces, the lists grew by doubling.
    BlockList.shrink_to_fit();
    GroupList.shrink_to_fit();
    Stretches.shrink_to_fit();
}

void TChartIndex::Append(const TFSData* records, size_t count) {
    // Fewer samples than already taken means another recording, or one cut short: start over.
    if (Dropped || count < SampleCount) {
        Clear();
        if (count == 0)
            return;
    }
    if (count == 0) {
        Valid = true;
        return;
    }
    if (Stretches.empty())
        Stretches.push_back(0);
    // Samples are ordered by an integer key of their decoded fields, which orders them as their
    // date-time values do (for stamps that convert), so only each block's earliest and latest
    // sample is converted.
    try {
        for (size_t i = SampleCount; i < count; ++i) {
            const size_t first = i / BlockSize * BlockSize;
            if (i == first) {
                Open = {};
                // The infinities let the first real value replace both limits, and FirstBack =
                // BlockSize stands for "time has not gone back".
                Open.MinAt = Open.MaxAt = i;
                Open.MinValue = std::numeric_limits<float>::infinity();
                Open.MaxValue = -Open.MinValue;
                Open.FirstBack = BlockSize;
            }
            const TBcdTimeStamp& stamp = records[i].Time;
            const uint32_t bytes =
                uint32_t{stamp.Year} << 16 | uint32_t{stamp.Month} << 8 | stamp.Day;
            // Neighbouring samples mostly share a date, so it is checked and decoded only when its
            // bytes change. DateBytes is set after Convert() has accepted the date.
            if (bytes != DateBytes) {
                Convert(stamp); // throws for an impossible date or time
                DateBytes = bytes;
                // Month stays below 16 and day below 32, so the fields can't run into each other:
                // year 24, month 3, day 15 gives (24 * 16 + 3) * 32 + 15 = 12399.
                DateKey = (DecodedBcd[stamp.Year] * 16u + DecodedBcd[stamp.Month]) * 32u +
                          DecodedBcd[stamp.Day];
            }
            const unsigned hour = DecodedBcd[stamp.Hour], minute = DecodedBcd[stamp.Minute];
            const unsigned second = DecodedBcd[stamp.Second];
            // The time fields are tested here for each sample, and Convert() is called only to
            // throw its error.
            if (hour >= 24 || minute >= 60 || second >= 60 || stamp.Hundredths >= 100)
                Convert(stamp);
            // Counts hundredths on from the date: 01:02:03.04 adds ((1 * 60 + 2) * 60 + 3) * 100 +
            // 4 = 372304.
            const uint64_t key =
                (((DateKey * 24 + hour) * 60 + minute) * 60 + second) * 100 + stamp.Hundredths;
            if (key < Open.MinKey) {
                Open.MinKey = key;
                Open.MinAt = i;
            }
            if (key >= Open.MaxKey) {
                Open.MaxKey = key;
                Open.MaxAt = i;
            }
            // Previous carries over from the block before, so a step back exactly at a block's
            // border starts a stretch too. FirstBack below records only steps inside the block.
            if (key < Previous && i > 0)
                Stretches.push_back(i);
            if (key < Previous && i > first) {
                // With steps back at samples 5 and 9 of a block, FirstBack stays 5 and RestOrdered
                // becomes false.
                if (Open.FirstBack == BlockSize)
                    Open.FirstBack = i - first;
                else
                    Open.RestOrdered = false;
            }
            Previous = key;
            const float v = records[i].AnalogIn;
            if (std::isnan(v)) {
                ++Open.NaNs;
            } else {
                Open.MinValue = std::min(Open.MinValue, v);
                Open.MaxValue = std::max(Open.MaxValue, v);
            }
            // SampleCount must move on first, since SummarizeBlock() works out the block from it.
            // The last sample at hand closes a partial block, which a later Append() completes.
            SampleCount = i + 1;
            if (SampleCount % BlockSize == 0 || SampleCount == count)
                SummarizeBlock(records);
        }
    } catch (...) {
        // Half-taken samples would leave lists and counters that disagree, so nothing is kept.
        Clear();
        throw;
    }
    Valid = true;
}

void TChartIndex::SummarizeBlock(const TFSData* records) {
    // With 130 samples taken, b is 129 / 64 = 2 and the block holds 130 - 128 = 2 samples so far.
    const size_t b = (SampleCount - 1) / BlockSize;
    const size_t size = SampleCount - b * BlockSize;
    const double minTime = Convert(records[Open.MinAt].Time);
    const double maxTime = Convert(records[Open.MaxAt].Time);
    if (BlockList.size() <= b)
        BlockList.resize(b + 1);
    // The minimum turns the "never" mark of a partial block into its present size.
    BlockList[b] = {minTime,         maxTime,
                    Open.MinValue,   Open.MaxValue,
                    Open.NaNs,       static_cast<uint8_t>(std::min(Open.FirstBack, size)),
                    Open.RestOrdered};
    FirstTime = std::min(FirstTime, minTime);
    LastTime = std::max(LastTime, maxTime);
    SummarizeGroup(b / GroupBlocks);
}

// Recomputes the group from its blocks instead of adding the newest one, because a partial block
// is summarised repeatedly and its NaNs would be counted more than once.
void TChartIndex::SummarizeGroup(size_t g) {
    if (GroupList.size() <= g)
        GroupList.resize(g + 1);
    TChartBlock& group = GroupList[g];
    const size_t first = g * GroupBlocks, last = std::min(first + GroupBlocks, BlockList.size());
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

size_t TChartIndex::MemoryBytes() const {
    return (BlockList.capacity() + GroupList.capacity()) * sizeof(TChartBlock) +
           Stretches.capacity() * sizeof(size_t);
}

size_t NearestSample(const std::vector<TFSData>& records, const TChartIndex& index, double time) {
    size_t best = SIZE_MAX;
    double bestDistance = std::numeric_limits<double>::infinity();
    TStampConverter convert;
    // Keeps the nearer sample and, at equal distance, the one stored first, in whatever order
    // candidates come.
    const auto consider = [&](size_t i) {
        const double distance = std::fabs(convert(records[i].Time) - time);
        if (distance < bestDistance || (distance == bestDistance && i < best)) {
            best = i;
            bestDistance = distance;
        }
    };
    // An index of another number of samples would send the searches to wrong places, and no
    // distance to a NaN time compares.
    if (!index.Built() || index.Count() != records.size() || records.empty() || std::isnan(time))
        return SIZE_MAX;
    if (!index.Disordered()) {
        const std::vector<size_t>& starts = index.StretchStarts();
        // Each stretch is sorted, so its nearest sample is one of the two around `time`; the
        // stretches may overlap in time, so all are searched.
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
            if (first < (s + 1 < starts.size() ? starts[s + 1] : records.size()))
                consider(first);
        }
        return best;
    }
    // Time goes back too often for stretches: every block whose time range comes near is read,
    // comparing exact hundredths. A stamp's date-time rises with its hundredths, so the nearest
    // is the latest at or before `time` or the earliest after it (the first stored of each).
    const auto dateTime = [](int64_t h) {
        // 8640000 hundredths make a day: 21600000 gives 2 whole days plus 43200000 / 86400000, so
        // 2.5.
        return static_cast<double>(h / 8640000) +
               static_cast<double>(h % 8640000 * 10) / 86400000.0;
    };
    const double scaled = std::floor(time * 8640000.0);
    // The limits keep the cast in range: -1 puts every stamp after `time`, INT64_MAX every stamp
    // at or before it.
    int64_t atOrBefore = scaled < 0 ? -1 : scaled > 1e15 ? INT64_MAX : static_cast<int64_t>(scaled);
    if (atOrBefore >= 0 && atOrBefore < INT64_MAX) {
        // The product above may round across a hundredth; these steps settle on the last one whose
        // date-time is not after `time`.
        while (dateTime(atOrBefore + 1) <= time)
            ++atOrBefore;
        while (atOrBefore >= 0 && dateTime(atOrBefore) > time)
            --atOrBefore;
    }
    int64_t below = INT64_MIN, above = INT64_MAX;
    size_t belowAt = SIZE_MAX, aboveAt = SIZE_MAX;
    const auto distance = [&] {
        return std::min(belowAt == SIZE_MAX ? INFINITY : time - dateTime(below),
                        aboveAt == SIZE_MAX ? INFINITY : dateTime(above) - time);
    };
    const std::vector<TChartBlock>& blocks = index.Blocks();
    for (size_t b = 0; b < blocks.size(); ++b) {
        // Zero when `time` lies within the block's range, otherwise how far outside it is. No
        // sample of the block can be nearer than that.
        const double gap = std::max({blocks[b].MinTime - time, time - blocks[b].MaxTime, 0.0});
        if (gap > bestDistance)
            continue;
        const size_t first = b * TChartIndex::BlockSize;
        const size_t last = std::min(first + TChartIndex::BlockSize, records.size());
        bool changed = false;
        for (size_t i = first; i < last; ++i) {
            const int64_t h = convert.Hundredths(records[i].Time);
            if (h <= atOrBefore) {
                // Strict comparisons here and for `above` keep the first stored of equal stamps.
                if (h > below) {
                    below = h;
                    belowAt = i;
                    changed = true;
                }
            } else if (h < above) {
                above = h;
                aboveAt = i;
                changed = true;
            }
        }
        if (changed)
            bestDistance = distance();
        // Nothing stored later can come nearer than the nearest possible stamps on either side.
        if (below == atOrBefore && (above == atOrBefore + 1 || time == dateTime(below)))
            break;
    }
    if (belowAt != SIZE_MAX)
        consider(belowAt);
    if (aboveAt != SIZE_MAX)
        consider(aboveAt);
    return best;
}
