#pragma once
// TChartStats: what the measurement bench keeps of a recording beside the chart's index, so that
// the statistics of any range of samples are exact over every sample and yet read at most two
// partial groups: per group of TChartIndex::GroupSize samples the compensated sums of the analog
// input, the time the samples last and, per digital input, its time high and its edges; per block
// and per group the levels of the digital inputs and their recorded edges, for the logic traces.

#include "model/ChartIndex.h"

#include "protocol/Records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int DigitalInputs = 8;

// The digital inputs over a block or group: bits high in every sample (And), in any (Or), and the
// bits of ExtRising and ExtFalling set in any.
struct TDigitalBlock {
    uint8_t And = 0xFF, Or = 0, Rising = 0, Falling = 0;
    void Add(const TFSData& sample) {
        And &= sample.DigitalIn;
        Or |= sample.DigitalIn;
        Rising |= sample.ExtRising;
        Falling |= sample.ExtFalling;
    }
    void Add(const TDigitalBlock& other) {
        And &= other.And;
        Or |= other.Or;
        Rising |= other.Rising;
        Falling |= other.Falling;
    }
};

struct TStatsGroup {
    // Of the values (AnalogIn - Shift), Shift being the group's first value: a Neumaier sum and
    // its compensation, and the sum of squares.
    double Sum = 0, Compensation = 0, Squares = 0;
    float Shift = 0;
    uint32_t Values = 0;
    // How long each sample lasts, until the next one (never less than nothing), in hundredths.
    int64_t Held = 0;
    std::array<int64_t, DigitalInputs> High{};
    // Edges at a sample of the group, from the sample before it.
    std::array<uint32_t, DigitalInputs> Rises{}, Falls{};
};

class TChartStats {
public:
    // Throws EConvertError for an impossible time stamp; the statistics are then empty.
    void Build(const std::vector<TFSData>& records);
    // Takes the samples from Count() on, which `records` has gained since the last call; the result
    // is the same as Build() of all of them.
    void Append(const std::vector<TFSData>& records) { Append(records.data(), records.size()); }
    // The same of the first `count` samples at `records`.
    void Append(const TFSData* records, size_t count);
    // Gives back what growing in pieces left over.
    void Finish();
    void Clear();
    // Room for the sums of `samples` in all.
    void Reserve(size_t samples);

    size_t Count() const { return SampleCount; }
    const std::vector<TStatsGroup>& Groups() const { return GroupList; }
    const std::vector<TDigitalBlock>& DigitalBlocks() const { return Blocks; }
    const std::vector<TDigitalBlock>& DigitalGroups() const { return DigitalGroupList; }

    size_t MemoryBytes() const;

    // Per group, the hundredths held above `high` and below `low`: kept for the last levels asked
    // for, so that moving the cursors reads no sample twice. Built on first asking.
    struct TLevelTimes {
        double High = 0, Low = 0;
        size_t Count = SIZE_MAX;
        std::vector<int64_t> Above, Below;
    };
    const TLevelTimes& LevelTimes(const std::vector<TFSData>& records, const TChartIndex& index,
                                  double high, double low) const;

private:
    // The samples from..end, all of one block, whose group and block are open.
    void SumBlock(const TFSData* records, size_t from, size_t end);
    // Adds what the tallies below hold to `group`, and empties them.
    void Spread(TStatsGroup& group);

    mutable TLevelTimes Levels;
    std::vector<TStatsGroup> GroupList;
    std::vector<TDigitalBlock> Blocks, DigitalGroupList;
    TStampConverter Time;
    int64_t PreviousTime = 0;
    uint8_t PreviousDigital = 0;
    size_t SampleCount = 0;
    // Since the last Spread(), by the digital inputs' bits: the time held at each level, and the
    // samples at which each set of inputs rose or fell. One add per sample instead of one per
    // input.
    std::array<int64_t, 256> HeldBy{};
    std::array<uint32_t, 256> RisingBy{}, FallingBy{};
};

// Of the samples first to last (stored order, both included).
struct TRangeStats {
    size_t Count = 0;  // samples
    size_t Values = 0; // with a value
    size_t Gaps = 0;   // without one (NaN)
    // NaN when there is no value.
    double Min = 0, Max = 0, Mean = 0, Rms = 0, StdDev = 0;
    // Seconds from the first sample to the last, and within them the time the analog input held
    // above the high level and below the low level (each sample holding until the next).
    double Seconds = 0, SecondsAbove = 0, SecondsBelow = 0;
};

// `index` and `stats` belong to `records`; first <= last < records.size().
TRangeStats RangeStats(const std::vector<TFSData>& records, const TChartIndex& index,
                       const TChartStats& stats, size_t first, size_t last, double high,
                       double low);

// One digital input over the samples first to last.
struct TDigitalStats {
    size_t Rising = 0, Falling = 0;
    // Seconds, the median of the cycles from rising edge to rising edge, and hertz; NaN without a
    // whole cycle.
    double Period = 0, Frequency = 0;
    // Time high over the whole cycles, as a share of them; NaN without a whole cycle.
    double Duty = 0;
    // The shortest and longest time high from a rising edge to the next falling one, in seconds;
    // NaN without such a pulse.
    double ShortestPulse = 0, LongestPulse = 0;
};

TDigitalStats DigitalStats(const std::vector<TFSData>& records, const TChartIndex& index,
                           const TChartStats& stats, size_t first, size_t last, int input);
