#pragma once
// TChartIndex: what the chart keeps of a recording between drawings, in place of a converted time
// per sample. One summary per block of samples (time and value range, count of samples without a
// value) and the stretches in which time never goes back. With these a drawing finds each pixel
// column's samples by binary search and takes the extremes of whole blocks from their summaries.

#include "model/StampTime.h"

#include "protocol/Records.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct TChartBlock {
    double MinTime = 0, MaxTime = 0;
    // Over the samples that have a value; a block of NaN alone keeps +inf and -inf.
    float MinValue = 0, MaxValue = 0;
    uint32_t NaNCount = 0;
    // Blocks only, within the block: where time first goes back (the block's size for never), and
    // whether it never goes back again after that. They fill what would be padding.
    uint8_t FirstBack = 0;
    bool RestOrdered = true;
};
static_assert(sizeof(TChartBlock) == 32);

class TChartIndex {
public:
    static constexpr size_t BlockSize = 64;
    // Summaries of this many blocks each, so that a pixel column of many samples is passed in few
    // steps.
    static constexpr size_t GroupBlocks = 16;
    static constexpr size_t GroupSize = BlockSize * GroupBlocks;
    // More stretches than one per this many samples are not kept: such a recording is drawn
    // sample by sample.
    static constexpr size_t SamplesPerStretch = 256;

    // Throws EConvertError for an impossible time stamp; the index is then empty.
    void Build(const std::vector<TFSData>& records);
    // The same built in pieces, while the samples arrive: takes the samples from Count() on, which
    // `records` has gained since the last call. After Finish() the index is the one Build() gives
    // for all of them; until then it holds every stretch start, however many.
    void Append(const std::vector<TFSData>& records) { Append(records.data(), records.size()); }
    // The same of the first `count` samples at `records`.
    void Append(const TFSData* records, size_t count);
    void Finish();
    void Clear();
    // Room for the summaries of `samples` in all, so that building in pieces does not grow them.
    void Reserve(size_t samples);

    bool Built() const { return Valid; }
    size_t Count() const { return SampleCount; }
    // As the chart's time range is found: 1.7e300 and -1.7e300 when there are no samples.
    double TimeMin() const { return FirstTime; }
    double TimeMax() const { return LastTime; }

    const std::vector<TChartBlock>& Blocks() const { return BlockList; }
    const std::vector<TChartBlock>& Groups() const { return GroupList; }
    // Where the stretches of non-decreasing time begin, 0 first; empty when there are too many
    // (Disordered()).
    const std::vector<size_t>& StretchStarts() const { return Stretches; }
    bool Disordered() const {
        return SampleCount > 0 && (Stretches.empty() || Stretches.size() > MaxStretches());
    }

    // The memory the index holds beyond the samples themselves.
    size_t MemoryBytes() const;

private:
    size_t MaxStretches() const;
    void SummarizeBlock(const TFSData* records);
    void SummarizeGroup(size_t group);

    // The block being filled, while the samples arrive.
    struct TOpenBlock {
        uint64_t MinKey = UINT64_MAX, MaxKey = 0;
        size_t MinAt = 0, MaxAt = 0;
        float MinValue = 0, MaxValue = 0;
        uint32_t NaNs = 0;
        size_t FirstBack = 0;
        bool RestOrdered = true;
    };
    TOpenBlock Open;
    TStampConverter Convert;
    uint32_t DateBytes = UINT32_MAX;
    uint64_t DateKey = 0, Previous = 0;
    bool Dropped = false; // stretches given up by Finish()

    std::vector<TChartBlock> BlockList;
    std::vector<TChartBlock> GroupList;
    std::vector<size_t> Stretches;
    size_t SampleCount = 0;
    double FirstTime = 1.7e300, LastTime = -1.7e300;
    bool Valid = false;
};

// The sample whose time is nearest `time` (the earliest stored of equals), or SIZE_MAX for none.
size_t NearestSample(const std::vector<TFSData>& records, const TChartIndex& index, double time);
