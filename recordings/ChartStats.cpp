/*
 * Keeps running statistics of a recording in groups of samples and answers questions about a range
 * from them. Append adds each sample to the summaries of its group and block. RangeStats and
 * DigitalStats then take whole groups from the summaries where they can and read the remaining
 * samples one by one. A sample holds its value until the time of the next one, and a time that
 * goes back counts as zero. The statistics must cover exactly the records passed in, otherwise
 * both return early.
 */
#include "recordings/ChartStats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr size_t G = TChartIndex::GroupSize;
constexpr size_t B = TChartIndex::BlockSize;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

int Decoded(uint8_t b) {
    // Two decimal digits, one in each half of the byte: 0x59 gives 59.
    return 10 * (b >> 4) + (b & 0x0F);
}

// Neumaier's compensated summation: the running sum and what it lost.
void Add(double& sum, double& compensation, double x) {
    const double t = sum + x;
    // The smaller operand loses its low digits, so the loss is worked out from the larger. Adding
    // 1 to 1e16 leaves the sum at 1e16 and puts 1 into the compensation. The true total is sum
    // plus compensation.
    if (std::fabs(sum) >= std::fabs(x))
        compensation += (sum - t) + x;
    else
        compensation += (x - t) + sum;
    sum = t;
}

void AddValue(TStatsGroup& group, float value) {
    // Sums are kept relative to the group's first value, so the squares stay small and lose little
    // when the mean is taken out. Callers must keep NaN away, as one would spoil the sums of the
    // whole group.
    if (group.Values == 0)
        group.Shift = value;
    const double x = static_cast<double>(value) - group.Shift;
    Add(group.Sum, group.Compensation, x);
    group.Squares += x * x;
    ++group.Values;
}

} // namespace

int64_t THundredths::operator()(const TBcdTimeStamp& stamp) {
    const uint32_t key = uint32_t{stamp.Year} << 16 | uint32_t{stamp.Month} << 8 | stamp.Day;
    // Converting the date is repeated only when it changes. The key is stored after the
    // conversion, so a date that throws is not remembered as done.
    if (key != DateKey) {
        TBcdTimeStamp midnight = stamp;
        midnight.Hour = midnight.Minute = midnight.Second = midnight.Hundredths = 0;
        Day = std::llround(TimeStampToDateTime(midnight)); // throws for an impossible date
        DateKey = key;
    }
    const int hour = Decoded(stamp.Hour), minute = Decoded(stamp.Minute);
    const int second = Decoded(stamp.Second);
    if (hour >= 24 || minute >= 60 || second >= 60 || stamp.Hundredths >= 100)
        TimeStampToDateTime(stamp); // throws the time's own error
    // 01:02:03.04 adds 372304 to the day's share. Hundredths is used as a plain number, unlike the
    // other fields.
    return Day * 8640000 + ((hour * 60 + minute) * 60 + second) * 100 + stamp.Hundredths;
}

void TChartStats::Clear() {
    GroupList = {};
    Blocks = {};
    DigitalGroupList = {};
    Time = {};
    PreviousTime = 0;
    PreviousDigital = 0;
    SampleCount = 0;
}

void TChartStats::Build(const std::vector<TFSData>& records) {
    Clear();
    // Rounded up, so that a last, partly filled group has its place: G + 1 samples need two.
    GroupList.reserve((records.size() + G - 1) / G);
    DigitalGroupList.reserve(GroupList.capacity());
    Blocks.reserve((records.size() + B - 1) / B);
    Append(records);
}

void TChartStats::Append(const std::vector<TFSData>& records) {
    // Work resumes at SampleCount, so samples already taken must be unchanged. A shorter vector
    // cannot be a continuation and starts afresh.
    if (records.size() < SampleCount)
        Clear();
    try {
        for (size_t i = SampleCount; i < records.size(); ++i) {
            const TFSData& sample = records[i];
            const int64_t t = Time(sample.Time);
            if (i % G == 0) {
                GroupList.emplace_back();
                DigitalGroupList.emplace_back();
            }
            if (i % B == 0)
                Blocks.emplace_back();
            TStatsGroup& group = GroupList.back();
            if (i > 0) {
                // The time between two samples belongs to the earlier one, the edge to the later.
                // At the first sample of a group, the time therefore goes to the group before and
                // the edge to the new one.
                TStatsGroup& before = GroupList[(i - 1) / G];
                const int64_t held = std::max<int64_t>(0, t - PreviousTime);
                before.Held += held;
                // Each pass clears the lowest set bit, so only the inputs that are high are
                // visited.
                for (unsigned bits = PreviousDigital; bits != 0; bits &= bits - 1)
                    before.High[__builtin_ctz(bits)] += held;
                // From 0101 to 0110 the changed bits are 0011: input 0 fell and input 1 rose.
                for (unsigned changed = PreviousDigital ^ sample.DigitalIn; changed != 0;
                     changed &= changed - 1) {
                    const int k = __builtin_ctz(changed);
                    if (sample.DigitalIn >> k & 1)
                        ++group.Rises[k];
                    else
                        ++group.Falls[k];
                }
            }
            Blocks.back().Add(sample);
            DigitalGroupList.back().Add(sample);
            if (!std::isnan(sample.AnalogIn))
                AddValue(group, sample.AnalogIn);
            PreviousTime = t;
            PreviousDigital = sample.DigitalIn;
            SampleCount = i + 1;
        }
    } catch (...) {
        // A refused stamp leaves nothing half counted: the statistics are empty again before the
        // error goes on.
        Clear();
        throw;
    }
}

size_t TChartStats::MemoryBytes() const {
    return GroupList.capacity() * sizeof(TStatsGroup) +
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
    THundredths Time;
    TStatsGroup Part;
    int64_t Above = 0, Below = 0;
    // Without any value these stay infinite and change nothing when merged with other extremes.
    float Min = std::numeric_limits<float>::infinity(), Max = -Min;
    size_t Gaps = 0;

    // With `values` the sums, extremes and gaps too; the times held above and below always.
    void Run(size_t from, size_t to, bool values, bool levels) {
        int64_t t = levels ? Time(Records[from].Time) : 0;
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
            // The range's last sample holds no time within it. Stopping here also keeps i + 1
            // inside the records.
            if (!levels || i == Last)
                continue;
            const int64_t next = Time(Records[i + 1].Time);
            const int64_t held = std::max<int64_t>(0, next - t);
            t = next;
            // In a pass for levels only, the caller has already added the group's held time. A NaN
            // sample or limit fails both comparisons below and adds to neither side.
            Part.Held += values ? held : 0;
            if (v > High)
                Above += held;
            if (v < Low)
                Below += held;
        }
    }
};

// Of the groups and partial groups of a range, for the mean and the spread.
struct TMoments {
    double Total = 0, TotalCompensation = 0;
    size_t Values = 0;
    std::vector<const TStatsGroup*> Parts;

    void Take(const TStatsGroup& part) {
        if (part.Values == 0)
            return;
        // Only the address is kept, so the part must outlive this object and stay unchanged.
        Parts.push_back(&part);
        // Values 5, 6 and 7 are stored as shift 5 and sum 3: 5 * 3 + 3 is 18, and the mean 6.
        Add(Total, TotalCompensation, static_cast<double>(part.Shift) * part.Values);
        Add(Total, TotalCompensation, part.Sum);
        Add(Total, TotalCompensation, part.Compensation);
        Values += part.Values;
    }
    double Mean() const { return (Total + TotalCompensation) / static_cast<double>(Values); }
    // The sum of squared deviations from the mean, from each part's own about its mean.
    double Deviations(double mean) const {
        double sum = 0, compensation = 0;
        for (const TStatsGroup* part : Parts) {
            const double n = part->Values;
            const double s = part->Sum + part->Compensation;
            // The spread inside the part. For 5, 6 and 7 it is 5 - 9 / 3 = 2. Rounding can push a
            // constant part just below zero, hence the limit.
            Add(sum, compensation, std::max(0.0, part->Squares - s * s / n));
            // The part's mean against the overall one. Parts {1, 3} and {5, 7} have 2 + 2 inside
            // and 2 * 4 + 2 * 4 between them, together the 20 found directly about the mean 4.
            const double d = part->Shift + s / n - mean;
            Add(sum, compensation, n * d * d);
        }
        return sum + compensation;
    }
};

} // namespace

TRangeStats RangeStats(const std::vector<TFSData>& records, const TChartIndex& index,
                       const TChartStats& stats, size_t first, size_t last, double high,
                       double low) {
    TRangeStats result;
    if (first > last || last >= records.size() || stats.Count() != records.size() ||
        index.Count() != records.size())
        return result;
    result.Count = last - first + 1;
    const std::vector<TChartBlock>& summaries = index.Groups();
    const std::vector<TStatsGroup>& groups = stats.Groups();
    TScan head(records, last, high, low), tail(records, last, high, low);
    TMoments moments;
    int64_t held = 0, above = 0, below = 0;
    float min = std::numeric_limits<float>::infinity(), max = -min;
    size_t gaps = 0;
    for (size_t i = first; i <= last;) {
        // If groups held 4 samples, the range 2 to 9 would be read as 2 to 3 by the head, 4 to 7
        // from the summary and 8 to 9 by the tail.
        const size_t g = i / G, end = std::min((g + 1) * G, records.size());
        if (i == g * G && end <= last) {
            // A whole group, of which the last sample holds within the range too.
            const TChartBlock& summary = summaries[g];
            const TStatsGroup& group = groups[g];
            moments.Take(group);
            min = std::min(min, summary.MinValue);
            max = std::max(max, summary.MaxValue);
            gaps += summary.NaNCount;
            held += group.Held;
            // A NaN sample holds time but is neither above nor below, so a group containing one
            // cannot be counted as a whole.
            const bool allAbove = summary.NaNCount == 0 && summary.MinValue > high;
            const bool allBelow = summary.NaNCount == 0 && summary.MaxValue < low;
            if (allAbove)
                above += group.Held;
            if (allBelow)
                below += group.Held;
            if ((!allAbove && summary.MaxValue > high) || (!allBelow && summary.MinValue < low)) {
                // A side already counted gets NaN as its limit, which no value passes, so its time
                // is not added twice.
                TScan levels(records, last, allAbove ? NaN : high, allBelow ? NaN : low);
                levels.Run(i, end - 1, false, true);
                above += levels.Above;
                below += levels.Below;
            }
            i = end;
            continue;
        }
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
    // Times and gaps are still valid when there are only NaN samples; the divisions below would
    // not be.
    if (moments.Values == 0) {
        result.Min = result.Max = result.Mean = result.Rms = result.StdDev = NaN;
        return result;
    }
    const double n = static_cast<double>(moments.Values);
    result.Min = min;
    result.Max = max;
    result.Mean = moments.Mean();
    const double variance = moments.Deviations(result.Mean) / n;
    result.StdDev = std::sqrt(variance);
    // The mean square is the variance plus the squared mean: for 1 and 3 that is 1 + 4 = 5.
    result.Rms = std::sqrt(variance + result.Mean * result.Mean);
    return result;
}

TDigitalStats DigitalStats(const std::vector<TFSData>& records, const TChartStats& stats,
                           size_t first, size_t last, int input) {
    TDigitalStats result;
    result.Period = result.Frequency = result.Duty = NaN;
    result.ShortestPulse = result.LongestPulse = NaN;
    if (first > last || last >= records.size() || stats.Count() != records.size() || input < 0 ||
        input >= DigitalInputs)
        return result;
    const std::vector<TStatsGroup>& groups = stats.Groups();
    THundredths time;
    // Hundredths held since the first sample; the time of sample i while it is looked at.
    int64_t at = 0;
    // The first sample gives the starting level; an edge arriving with it is not counted.
    bool high = records[first].DigitalIn >> input & 1;
    bool rose = false, fell = false;
    int64_t lastRise = 0, pulse = 0, cycleHigh = 0, totalHigh = 0, totalCycles = 0;
    int64_t shortest = INT64_MAX, longest = -1;
    std::vector<int64_t> periods;
    int64_t t = time(records[first].Time);
    for (size_t i = first + 1; i <= last;) {
        const size_t g = i / G, end = std::min((g + 1) * G, records.size());
        // An edge on a group's first sample is counted in that group, so zero counts mean that the
        // level on entry lasts to its end.
        if (i == g * G && end - 1 <= last && groups[g].Rises[input] == 0 &&
            groups[g].Falls[input] == 0) {
            // No edge in the whole group: only the time it holds counts. Its summary holds its
            // last sample until the next group, which is not reached yet.
            const int64_t lastTime = time(records[end - 1].Time);
            const int64_t beyond =
                end < records.size() ? std::max<int64_t>(0, time(records[end].Time) - lastTime) : 0;
            // Previous sample at 100, group from 110 to 500, next sample at 520: 10 + 410 - 20
            // gives 400, the time from 100 to 500.
            at += std::max<int64_t>(0, time(records[i].Time) - t) + groups[g].Held - beyond;
            t = lastTime;
            i = end;
            continue;
        }
        const int64_t now = time(records[i].Time);
        at += std::max<int64_t>(0, now - t);
        t = now;
        const bool level = records[i].DigitalIn >> input & 1;
        if (level != high) {
            if (level) {
                ++result.Rising;
                // A cycle runs from rise to rise, so the first rise only opens one. High time is
                // added when its cycle closes, which keeps an unfinished cycle out of the duty.
                if (rose) {
                    periods.push_back(at - lastRise);
                    totalCycles += at - lastRise;
                    totalHigh += cycleHigh;
                }
                rose = true;
                fell = false;
                lastRise = at;
                cycleHigh = 0;
            } else {
                ++result.Falling;
                // A range that begins high has a first fall without a known start; it counts as an
                // edge but not as a pulse.
                if (rose && !fell) {
                    pulse = at - lastRise;
                    shortest = std::min(shortest, pulse);
                    longest = std::max(longest, pulse);
                    cycleHigh = pulse;
                    fell = true;
                }
            }
            high = level;
        }
        ++i;
    }
    if (!periods.empty()) {
        const size_t n = periods.size();
        std::nth_element(periods.begin(), periods.begin() + n / 2, periods.end());
        double median = static_cast<double>(periods[n / 2]);
        // With an even count the lower middle value is the largest of the front part. Periods 10,
        // 20, 30 and 40 give (30 + 20) / 2 = 25 hundredths, so 0.25 s and 4 Hz.
        if (n % 2 == 0)
            median = (median + static_cast<double>(
                                   *std::max_element(periods.begin(), periods.begin() + n / 2))) /
                     2;
        result.Period = median / 100;
        result.Frequency = 1 / result.Period;
        result.Duty = totalCycles > 0 ? static_cast<double>(totalHigh) / totalCycles : NaN;
    }
    // Still -1 when no pulse was completed, and both lengths then remain NaN.
    if (longest >= 0) {
        result.ShortestPulse = static_cast<double>(shortest) / 100;
        result.LongestPulse = static_cast<double>(longest) / 100;
    }
    return result;
}
