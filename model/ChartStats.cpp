/*
 * Keeps sums per group of 1024 samples and digital summaries per block of 64, so that figures for
 * a range of samples need little reading. Append() feeds SumBlock(), which counts held times and
 * edges by whole input byte, and Spread() shares them out to the inputs of a group. RangeStats()
 * joins whole groups with the partial ones at either end, which it reads sample by sample.
 * DigitalStats() walks one input's edges and passes over stored summaries without a change. Both
 * need statistics and index to cover exactly the given records. Times are integer hundredths of a
 * second until the results are filled in.
 */
#include "model/ChartStats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr size_t G = TChartIndex::GroupSize;
constexpr size_t B = TChartIndex::BlockSize;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Neumaier's compensated summation: the running sum and what it lost.
void Add(double& sum, double& compensation, double x) {
    const double t = sum + x;
    if (std::fabs(sum) >= std::fabs(x))
        compensation += (sum - t) + x;
    else
        compensation += (x - t) + sum;
    sum = t;
}

// Sums distances from the group's first value, which stay small when the signal varies little
// around a large level. Values 10 and 12 give Shift 10, Sum 2 and Squares 4.
void AddValue(TStatsGroup& group, float value) {
    if (group.Values == 0)
        group.Shift = value;
    const double x = static_cast<double>(value) - group.Shift;
    Add(group.Sum, group.Compensation, x);
    group.Squares += x * x;
    ++group.Values;
}

} // namespace

void TChartStats::Clear() {
    Levels = {};
    GroupList = {};
    Blocks = {};
    DigitalGroupList = {};
    Time = {};
    PreviousTime = 0;
    PreviousDigital = 0;
    SampleCount = 0;
    HeldBy = {};
    RisingBy = {};
    FallingBy = {};
}

void TChartStats::Reserve(size_t samples) {
    GroupList.reserve((samples + G - 1) / G);
    DigitalGroupList.reserve((samples + G - 1) / G);
    Blocks.reserve((samples + B - 1) / B);
}

void TChartStats::Build(const std::vector<TFSData>& records) {
    Clear();
    Reserve(records.size());
    Append(records);
}

// Only spare capacity goes; Append() can continue afterwards.
void TChartStats::Finish() {
    GroupList.shrink_to_fit();
    Blocks.shrink_to_fit();
    DigitalGroupList.shrink_to_fit();
}

void TChartStats::Append(const TFSData* records, size_t count) {
    // Fewer samples than already summed can't be a continuation, so the sums start again.
    if (count < SampleCount)
        Clear();
    try {
        while (SampleCount < count) {
            const size_t i = SampleCount;
            // Entries are added only where a group or block begins; a partial one left by the last
            // call is filled further.
            if (i % G == 0) {
                GroupList.emplace_back();
                DigitalGroupList.emplace_back();
            }
            if (i % B == 0)
                Blocks.emplace_back();
            // Stops at the block's border or the last sample: from 130 with 1000 samples, the end
            // is (130 / 64 + 1) * 64 = 192. SumBlock() moves SampleCount there, which drives the
            // loop.
            SumBlock(records, i, std::min(count, (i / B + 1) * B));
        }
        // Brings the open group up to date, so Groups() can be used after each call. Spread()
        // empties the counters, so the next call adds only what is new.
        if (!GroupList.empty())
            Spread(GroupList.back());
    } catch (...) {
        // A refused time stamp leaves the byte counters ahead of the group sums, so everything is
        // dropped.
        Clear();
        throw;
    }
}

void TChartStats::SumBlock(const TFSData* records, size_t from, size_t end) {
    // On copies, which the samples' bytes cannot alias, so that the loop keeps them in registers;
    // the analog sums are taken in the same order as sample by sample, the rest are integers.
    TStampConverter time = Time;
    TStatsGroup group = GroupList.back();
    TDigitalBlock digital;
    int64_t previousTime = PreviousTime;
    unsigned previousDigital = PreviousDigital;
    for (size_t i = from; i < end; ++i) {
        const TFSData& sample = records[i];
        const int64_t t = time.Hundredths(sample.Time);
        const unsigned now = sample.DigitalIn;
        if (i > 0) {
            // A sample holds its inputs until the next one, so the time goes to the previous byte.
            // Where time goes back, nothing is held.
            HeldBy[previousDigital] += std::max<int64_t>(0, t - previousTime);
            // What the sample before held belongs to its own group.
            if (i % G == 0)
                Spread(GroupList[i / G - 1]);
            // One count per byte pattern replaces a loop over the inputs for each sample. Pattern
            // 0, no edge, is counted too, but Spread() credits it to no input. These counts follow
            // the Spread() above, so an edge at a group's first sample belongs to the new group.
            const unsigned changed = previousDigital ^ now;
            ++RisingBy[changed & now];
            ++FallingBy[changed & ~now];
        }
        digital.Add(sample);
        if (!std::isnan(sample.AnalogIn))
            AddValue(group, sample.AnalogIn);
        previousTime = t;
        previousDigital = now;
    }
    // Spread() may have written the group before, never this one's analog sums.
    TStatsGroup& open = GroupList.back();
    open.Sum = group.Sum;
    open.Compensation = group.Compensation;
    open.Squares = group.Squares;
    open.Shift = group.Shift;
    open.Values = group.Values;
    // `digital` covers only the samples of this call, so block and group each take them once, even
    // when a block is filled in pieces.
    Blocks.back().Add(digital);
    DigitalGroupList.back().Add(digital);
    Time = time;
    PreviousTime = previousTime;
    PreviousDigital = static_cast<uint8_t>(previousDigital);
    SampleCount = end;
}

// Byte 5 held for 30 adds 30 to Held and 30 each to High[0] and High[2]. Setting the counters to 0
// afterwards keeps them from going into a second group.
void TChartStats::Spread(TStatsGroup& group) {
    for (unsigned v = 0; v < 256; ++v) {
        if ((HeldBy[v] | RisingBy[v] | FallingBy[v]) == 0)
            continue;
        group.Held += HeldBy[v];
        for (int k = 0; k < DigitalInputs; ++k) {
            const bool on = v >> k & 1;
            group.High[k] += on ? HeldBy[v] : 0;
            group.Rises[k] += on ? RisingBy[v] : 0;
            group.Falls[k] += on ? FallingBy[v] : 0;
        }
        HeldBy[v] = 0;
        RisingBy[v] = FallingBy[v] = 0;
    }
}

size_t TChartStats::MemoryBytes() const {
    return GroupList.capacity() * sizeof(TStatsGroup) +
           (Levels.Above.capacity() + Levels.Below.capacity()) * sizeof(int64_t) +
           (Blocks.capacity() + DigitalGroupList.capacity()) * sizeof(TDigitalBlock);
}

namespace {

// The samples [from, to] of a range read one by one, and the times they hold, up to `last`.
struct TScan {
    TScan(const std::vector<TFSData>& records, size_t last, double high, double low)
        : Records(records), Last(last), High(high), Low(low) {}
    const std::vector<TFSData>& Records;
    size_t Last;
    double High, Low;
    TStampConverter Time;
    TStatsGroup Part;
    int64_t Above = 0, Below = 0;
    float Min = std::numeric_limits<float>::infinity(), Max = -Min;
    size_t Gaps = 0;

    // With `values` the sums, extremes and gaps too; the times held above and below always.
    void Run(size_t from, size_t to, bool values, bool levels) {
        // The first time stamp is needed only for held times; a run for values alone converts
        // none.
        int64_t t = levels ? Time.Hundredths(Records[from].Time) : 0;
        for (size_t i = from; i <= to; ++i) {
            const float v = Records[i].AnalogIn;
            if (values) {
                if (std::isnan(v)) {
                    ++Gaps;
                } else {
                    AddValue(Part, v);
                    Min = std::min(Min, v);
                    Max = std::max(Max, v);
                }
            }
            // The range's last sample holds nothing within it. This test also keeps i + 1 inside
            // the records.
            if (!levels || i == Last)
                continue;
            const int64_t next = Time.Hundredths(Records[i + 1].Time);
            const int64_t held = std::max<int64_t>(0, next - t);
            t = next;
            Part.Held += values ? held : 0;
            // A NaN value or a NaN level fails both comparisons and adds no time.
            if (v > High)
                Above += held;
            if (v < Low)
                Below += held;
        }
    }
};

// The times a whole group held above `high` and below `low`; only groups that reach across a
// level are read sample by sample.
std::pair<int64_t, int64_t> GroupLevelTimes(const std::vector<TFSData>& records,
                                            const TChartBlock& summary, const TStatsGroup& group,
                                            size_t first, size_t end, double high, double low) {
    // A sample without a value still holds time but is not above a level, so the whole of Held
    // counts only when the group has no NaN.
    const bool allAbove = summary.NaNCount == 0 && summary.MinValue > high;
    const bool allBelow = summary.NaNCount == 0 && summary.MaxValue < low;
    int64_t above = allAbove ? group.Held : 0, below = allBelow ? group.Held : 0;
    // Without a value beyond a level the time is 0 and nothing is read; a group of NaN alone, with
    // its limits at +inf and -inf, ends here too.
    if ((!allAbove && summary.MaxValue > high) || (!allBelow && summary.MinValue < low)) {
        // A side already settled gets NaN as its level, so the scan adds nothing to it. The scan's
        // end is the next group's first sample, until which this group's last one holds, as in
        // Held.
        TScan levels(records, std::min(end, records.size() - 1), allAbove ? NaN : high,
                     allBelow ? NaN : low);
        levels.Run(first, end - 1, false, true);
        above += levels.Above;
        below += levels.Below;
    }
    return {above, below};
}

// Of the groups and partial groups of a range, for the mean and the spread.
struct TMoments {
    double Total = 0, TotalCompensation = 0;
    size_t Values = 0;
    // Points at the parts without copying them, so they must outlive the calculation and stay
    // unchanged.
    std::vector<const TStatsGroup*> Parts;

    void Take(const TStatsGroup& part) {
        if (part.Values == 0)
            return;
        Parts.push_back(&part);
        // Undoes the shift: Shift 10, two values and Sum 2 give 10 * 2 + 2 = 22, a mean of 11.
        Add(Total, TotalCompensation, static_cast<double>(part.Shift) * part.Values);
        Add(Total, TotalCompensation, part.Sum);
        Add(Total, TotalCompensation, part.Compensation);
        Values += part.Values;
    }
    // Divides by Values, so at least one value must have been taken.
    double Mean() const { return (Total + TotalCompensation) / static_cast<double>(Values); }
    // The sum of squared deviations from the mean, from each part's own about its mean.
    double Deviations(double mean) const {
        double sum = 0, compensation = 0;
        for (const TStatsGroup* part : Parts) {
            const double n = part->Values;
            const double s = part->Sum + part->Compensation;
            Add(sum, compensation, std::max(0.0, part->Squares - s * s / n));
            const double d = part->Shift + s / n - mean;
            Add(sum, compensation, n * d * d);
        }
        return sum + compensation;
    }
};

} // namespace

// Keeps the times of the last pair of levels, so moving a range under fixed levels doesn't read
// the groups again. The call writes to Levels although it is const, so calls must not overlap
// between threads, and the returned reference shows other figures after a call with other levels.
const TChartStats::TLevelTimes& TChartStats::LevelTimes(const std::vector<TFSData>& records,
                                                        const TChartIndex& index, double high,
                                                        double low) const {
    // NaN never equals itself; without this an unused level given as NaN would force the work on
    // each call.
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    if (Levels.Count == SampleCount && same(Levels.High, high) && same(Levels.Low, low))
        return Levels;
    // The sample count is part of the key because new samples change the last group.
    Levels = {high, low, SampleCount, {}, {}};
    Levels.Above.resize(GroupList.size());
    Levels.Below.resize(GroupList.size());
    const std::vector<TChartBlock>& summaries = index.Groups();
    for (size_t g = 0; g < GroupList.size() && g < summaries.size(); ++g) {
        const size_t first = g * G, end = std::min(first + G, records.size());
        const auto [above, below] =
            GroupLevelTimes(records, summaries[g], GroupList[g], first, end, high, low);
        Levels.Above[g] = above;
        Levels.Below[g] = below;
    }
    return Levels;
}

TRangeStats RangeStats(const std::vector<TFSData>& records, const TChartIndex& index,
                       const TChartStats& stats, size_t first, size_t last, double high,
                       double low) {
    TRangeStats result;
    // The result keeps its initial values when the range is empty or reaches past the records, or
    // when the summaries don't match them.
    if (first > last || last >= records.size() || stats.Count() != records.size() ||
        index.Count() != records.size())
        return result;
    result.Count = last - first + 1;
    const std::vector<TChartBlock>& summaries = index.Groups();
    const std::vector<TStatsGroup>& groups = stats.Groups();
    const TChartStats::TLevelTimes& levels = stats.LevelTimes(records, index, high, low);
    // A range has at most one partial group at each end. Each gets its own scan, since its sums
    // are relative to its own first value.
    TScan head(records, last, high, low), tail(records, last, high, low);
    TMoments moments;
    int64_t held = 0, above = 0, below = 0;
    float min = std::numeric_limits<float>::infinity(), max = -min;
    size_t gaps = 0;
    for (size_t i = first; i <= last;) {
        const size_t g = i / G, end = std::min((g + 1) * G, records.size());
        // `end` itself must be in the range because Held runs up to that sample. So 0 to 1024
        // takes group 0 whole, while 0 to 1023 is read sample by sample, its last sample holding
        // nothing.
        if (i == g * G && end <= last) {
            // A whole group, of which the last sample holds within the range too.
            const TChartBlock& summary = summaries[g];
            const TStatsGroup& group = groups[g];
            moments.Take(group);
            min = std::min(min, summary.MinValue);
            max = std::max(max, summary.MaxValue);
            gaps += summary.NaNCount;
            held += group.Held;
            above += levels.Above[g];
            below += levels.Below[g];
            i = end;
            continue;
        }
        // A range within one group is read by `head` alone, and `tail` then adds nothing.
        TScan& scan = i == first ? head : tail;
        const size_t to = std::min(end - 1, last);
        scan.Run(i, to, true, true);
        i = to + 1;
    }
    for (TScan* scan : {&head, &tail}) {
        moments.Take(scan->Part);
        min = std::min(min, scan->Min);
        max = std::max(max, scan->Max);
        gaps += scan->Gaps;
        held += scan->Part.Held;
        above += scan->Above;
        below += scan->Below;
    }
    result.Gaps = gaps;
    result.Values = moments.Values;
    result.Seconds = static_cast<double>(held) / 100;
    result.SecondsAbove = static_cast<double>(above) / 100;
    result.SecondsBelow = static_cast<double>(below) / 100;
    // Held times and gaps still count when every sample is NaN, but the minimum and maximum would
    // be left at the infinities.
    if (moments.Values == 0) {
        result.Min = result.Max = result.Mean = result.Rms = result.StdDev = NaN;
        return result;
    }
    const double n = static_cast<double>(moments.Values);
    result.Min = min;
    result.Max = max;
    result.Mean = moments.Mean();
    // Divides by n, not n - 1. The root mean square follows from the same figures: 10 and 12 have
    // variance 1 and mean 11, so it is the root of 1 + 121 = 122, as (100 + 144) / 2 gives.
    const double variance = moments.Deviations(result.Mean) / n;
    result.StdDev = std::sqrt(variance);
    result.Rms = std::sqrt(variance + result.Mean * result.Mean);
    return result;
}

namespace {

// The edges of one input, each at its time held since the range's first sample.
struct TEdges {
    TDigitalStats Result;
    bool Rose = false, Fell = false;
    int64_t LastRise = 0, CycleHigh = 0, TotalHigh = 0, TotalCycles = 0;
    int64_t Shortest = INT64_MAX, Longest = -1;
    std::vector<int64_t> Periods;

    // Calls must come in time order with the level changing each time. A rise at 100, a fall at
    // 130 and a rise at 200 give a pulse of 30 and a period of 100, so a duty of 0.3.
    void Edge(bool level, int64_t at) {
        if (level) {
            ++Result.Rising;
            // A cycle counts only once the next rise closes it, so a high time at the range's end
            // stays out of the duty.
            if (Rose) {
                Periods.push_back(at - LastRise);
                TotalCycles += at - LastRise;
                TotalHigh += CycleHigh;
            }
            Rose = true;
            Fell = false;
            LastRise = at;
            CycleHigh = 0;
        } else {
            ++Result.Falling;
            // A fall before the first rise ends a pulse whose beginning lies outside the range, so
            // its length is not taken.
            if (Rose && !Fell) {
                const int64_t pulse = at - LastRise;
                Shortest = std::min(Shortest, pulse);
                Longest = std::max(Longest, pulse);
                CycleHigh = pulse;
                Fell = true;
            }
        }
    }

    TDigitalStats Finish() {
        Result.Period = Result.Frequency = Result.Duty = NaN;
        Result.ShortestPulse = Result.LongestPulse = NaN;
        if (!Periods.empty()) {
            const size_t n = Periods.size();
            // Puts the upper middle in place with nothing greater before it, so for an even count
            // the lower middle is the largest of the first half. Periods 90, 100, 110 and 400 give
            // (110 + 100) / 2 = 105, which is 1.05 s. One odd period hardly moves the result, as
            // it would a mean.
            std::nth_element(Periods.begin(), Periods.begin() + n / 2, Periods.end());
            double median = static_cast<double>(Periods[n / 2]);
            if (n % 2 == 0)
                median = (median + static_cast<double>(*std::max_element(
                                       Periods.begin(), Periods.begin() + n / 2))) /
                         2;
            Result.Period = median / 100;
            Result.Frequency = 1 / Result.Period;
            Result.Duty = TotalCycles > 0 ? static_cast<double>(TotalHigh) / TotalCycles : NaN;
        }
        // Longest starts at -1 because a pulse between equal time stamps has length 0 and still
        // counts.
        if (Longest >= 0) {
            Result.ShortestPulse = static_cast<double>(Shortest) / 100;
            Result.LongestPulse = static_cast<double>(Longest) / 100;
        }
        return Result;
    }
};

// Time goes back only where a stretch begins, and there a sample holds nothing; within a
// stretch the time held since its first sample is the difference of their times. So only the
// samples at an edge are converted, and blocks whose input stays at the level reached are passed.
void StretchEdges(const std::vector<TFSData>& records, const TChartIndex& index,
                  const TChartStats& stats, size_t first, size_t last, int input, TEdges& edges) {
    const std::vector<size_t>& starts = index.StretchStarts();
    const std::vector<TDigitalBlock>& blocks = stats.DigitalBlocks();
    // Finds the stretch that holds `first`: with starts 0, 500 and 900, sample 600 gives 2 - 1 =
    // 1. The first start is 0, so the subtraction can't go below zero.
    size_t s = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), first) -
                                   starts.begin()) -
               1;
    TStampConverter time;
    bool high = records[first].DigitalIn >> input & 1;
    int64_t at = 0; // held from `first` to where the stretch's part begins
    for (size_t begin = first; begin <= last; ++s) {
        // The last sample of this stretch, or of the range if that comes sooner.
        const size_t end =
            std::min(last, (s + 1 < starts.size() ? starts[s + 1] : records.size()) - 1);
        const int64_t t0 = time.Hundredths(records[begin].Time);
        const auto look = [&](size_t i) {
            const bool level = records[i].DigitalIn >> input & 1;
            if (level != high) {
                edges.Edge(level, at + time.Hundredths(records[i].Time) - t0);
                high = level;
            }
        };
        // A later stretch's first sample may differ from the level the stretch before ended on;
        // that edge falls at `at` exactly.
        if (begin > first)
            look(begin);
        for (size_t i = begin + 1; i <= end;) {
            // Only a block wholly inside this part may be passed, as its summary speaks for all
            // its samples. A high input needs its bit set in And, a low one needs it clear in Or;
            // the level reached then still holds after the block.
            if (i % B == 0 && i + B - 1 <= end) {
                const TDigitalBlock& block = blocks[i / B];
                const bool steady = high ? (block.And >> input & 1) : !(block.Or >> input & 1);
                if (steady) {
                    i += B;
                    continue;
                }
            }
            look(i);
            ++i;
        }
        // Adds the time this part held, so edges in the next stretch continue from there although
        // its stamps start earlier.
        at += time.Hundredths(records[end].Time) - t0;
        begin = end + 1;
    }
}

// Any time order: every sample's time is read, groups without an edge passed by their summary.
void WalkEdges(const std::vector<TFSData>& records, const TChartStats& stats, size_t first,
               size_t last, int input, TEdges& edges) {
    const std::vector<TStatsGroup>& groups = stats.Groups();
    TStampConverter time;
    int64_t at = 0; // held since the first sample, to the sample before i
    bool high = records[first].DigitalIn >> input & 1;
    int64_t t = time.Hundredths(records[first].Time);
    for (size_t i = first + 1; i <= last;) {
        const size_t g = i / G, end = std::min((g + 1) * G, records.size());
        // An edge at a group's first sample is counted in that group, so zero counts also mean the
        // level is the same as just before it.
        if (i == g * G && end - 1 <= last && groups[g].Rises[input] == 0 &&
            groups[g].Falls[input] == 0) {
            // No edge in the whole group: only the time it holds counts. Its summary holds its
            // last sample until the next group, which is not reached yet.
            const int64_t lastTime = time.Hundredths(records[end - 1].Time);
            const int64_t beyond =
                end < records.size()
                    ? std::max<int64_t>(0, time.Hundredths(records[end].Time) - lastTime)
                    : 0;
            // Adds the step into the group and the time held inside it. With t at 100, the first
            // sample at 110, Held 500 and 20 beyond, that is 10 + 480 = 490; the 20 follows with
            // the step to the next sample.
            at += std::max<int64_t>(0, time.Hundredths(records[i].Time) - t) + groups[g].Held -
                  beyond;
            t = lastTime;
            i = end;
            continue;
        }
        const int64_t now = time.Hundredths(records[i].Time);
        at += std::max<int64_t>(0, now - t);
        t = now;
        const bool level = records[i].DigitalIn >> input & 1;
        if (level != high) {
            edges.Edge(level, at);
            high = level;
        }
        ++i;
    }
}

} // namespace

TDigitalStats DigitalStats(const std::vector<TFSData>& records, const TChartIndex& index,
                           const TChartStats& stats, size_t first, size_t last, int input) {
    TEdges edges;
    // The counts stay as they start and every other figure becomes NaN, just as for a range
    // without edges.
    if (first > last || last >= records.size() || stats.Count() != records.size() ||
        index.Count() != records.size() || input < 0 || input >= DigitalInputs)
        return edges.Finish();
    // The stretch starts may already be gone from a disordered index, so the edges must be found
    // without them.
    if (index.Disordered())
        WalkEdges(records, stats, first, last, input, edges);
    else
        StretchEdges(records, index, stats, first, last, input, edges);
    return edges.Finish();
}
