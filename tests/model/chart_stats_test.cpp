// The measurement bench's statistics: the analog statistics and the digital measurements of
// random ranges of 10 M samples (gaps, plateaus, sawtooth, square waves, a clock set back) against
// a plain pass over every sample, the mean against a long-double sum, and the index and statistics
// built in pieces against both built at once.

#include "model/ChartIndex.h"
#include "model/ChartStats.h"
#include "model/RecordingBuilder.h"

#include "platform/Exception.h"
#include "recordings/Samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {

// Makes repeatable recordings and sets the range and digital measurements, which draw on the index
// and the statistics, against NaiveStats and NaiveDigital, which walk the samples directly. The
// two big range tests share one recording, built once for the suite and only read. Later tests
// feed the same kind of recording to the index, the statistics and the builder in pieces and
// compare the results byte for byte with a single build. Time is added up in whole hundredths of a
// second and turned into seconds at the end.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Counts hundredths from the start of 1 December 2008: 8640123 is 86401 seconds and 23 hundredths,
// which gives 2 December, 00:00:01.23. The day is not carried into the next month, so the argument
// must be non-negative and stay below 31 days.
TBcdTimeStamp StampFrom(int64_t hundredths) {
    const int64_t seconds = hundredths / 100;
    return Stamp(2008, 12, 1 + static_cast<int>(seconds / 86400),
                 static_cast<int>(seconds / 3600 % 24), static_cast<int>(seconds / 60 % 60),
                 static_cast<int>(seconds % 60), static_cast<int>(hundredths % 100));
}

// Sawtooth and plateaus in turn on the analog input, with single gaps and runs of them; square
// waves of several periods and duties on the digital inputs (input 7 never changes); time 10 ms
// apart with pauses, repeated stamps and the clock set back twice.
std::vector<TFSData> Recording(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<TFSData> records(count);
    int64_t t = 0;
    for (size_t i = 0; i < count; ++i) {
        TFSData& s = records[i];
        // The shape changes every 250000 samples and comes round again after 750000, so a
        // recording shorter than 250000 holds the sawtooth alone.
        const size_t phase = i / 250000 % 3;
        // The sawtooth climbs from 0 to about 9.99 over 977 samples, the plateaus stay 5000
        // samples on each level from 0 to 10, and the sine swings between 1 and 9.
        float v = phase == 0   ? static_cast<float>(i % 977) / 97.7f
                  : phase == 1 ? static_cast<float>(i / 5000 % 11)
                               : 5 + 4 * std::sin(static_cast<float>(i) * 1e-3f);
        if (random() % 5000 == 0)
            v = NaN;
        // The first 3000 samples of each stretch of 1000003 have no value. At the start of the
        // recording that covers groups 0 and 1 completely, so there are groups with nothing to
        // average.
        if (i % 1'000'003 < 3000)
            v = NaN;
        s.AnalogIn = v;
        uint8_t din = 0;
        // Input k is high for the first (k + 1) / 8 of its period, rounded down: input 2 for 37
        // samples of 100, input 6 for 2 of 3.
        const size_t periods[] = {2, 7, 100, 1000, 4097, 100000, 3};
        for (int k = 0; k < 7; ++k)
            if (i % periods[k] < periods[k] * (k + 1) / 8)
                din |= uint8_t(1u << k);
        s.DigitalIn = din | 0x80;
        s.ExtRising = random() % 1000 == 0 ? uint8_t(1u << random() % 8) : 0;
        // The clock goes back one hour at a third and at two thirds of the recording. Otherwise
        // about one step in 100000 is a pause of a minute, and about one in seven of the rest
        // repeats the stamp before.
        if (i == count / 3 || i == 2 * count / 3)
            t -= 360000;
        else if (random() % 100000 == 0)
            t += 6000;
        else if (random() % 7 != 0)
            t += 1;
        // The extra day keeps the argument positive, since two steps back of an hour can take t
        // down to -720000.
        s.Time = StampFrom(t + 8640000);
    }
    return records;
}

// Keeps the sum in long double next to the results, so that the mean has a reference with less
// rounding where the platform's long double is wider than double.
struct TNaive {
    TRangeStats Stats;
    long double Sum = 0;
};

// Both first and last belong to the range. The thresholds are strict: a value equal to high or low
// counts on neither side.
TNaive NaiveStats(const std::vector<TFSData>& r, size_t first, size_t last, double high,
                  double low) {
    TNaive naive;
    TRangeStats& s = naive.Stats;
    s.Count = last - first + 1;
    double min = INFINITY, max = -INFINITY;
    int64_t seconds = 0, above = 0, below = 0; // hundredths
    for (size_t i = first; i <= last; ++i) {
        const float v = r[i].AnalogIn;
        // A sample holds until the next one, so the last of the range adds no time and a range of
        // one sample lasts 0 seconds.
        if (i < last) {
            // A difference of times in days is not exact, so it is scaled by the 8640000
            // hundredths of a day and rounded. A clock set back would give a negative time, which
            // counts as 0.
            const int64_t held = std::max<int64_t>(
                0,
                std::llround((TimeStampToDateTime(r[i + 1].Time) - TimeStampToDateTime(r[i].Time)) *
                             8640000));
            seconds += held;
            // NaN is neither above nor below a threshold, so a gap adds to the total time but to
            // neither of these two.
            if (v > high)
                above += held;
            if (v < low)
                below += held;
        }
        if (std::isnan(v)) {
            ++s.Gaps;
            continue;
        }
        ++s.Values;
        min = std::min<double>(min, v);
        max = std::max<double>(max, v);
        naive.Sum += v;
    }
    s.Seconds = seconds / 100.0;
    s.SecondsAbove = above / 100.0;
    s.SecondsBelow = below / 100.0;
    s.Min = min;
    s.Max = max;
    // Without any value this is 0 / 0 and gives NaN, while Min and Max stay infinite; the caller
    // then leaves the limits out of the comparison.
    s.Mean = static_cast<double>(naive.Sum / s.Values);
    // The deviations need the finished mean, hence a second pass. The spread is divided by the
    // number of values, not by one less.
    double squares = 0, deviations = 0;
    for (size_t i = first; i <= last; ++i)
        if (!std::isnan(r[i].AnalogIn)) {
            squares += double(r[i].AnalogIn) * r[i].AnalogIn;
            deviations += (r[i].AnalogIn - s.Mean) * (r[i].AnalogIn - s.Mean);
        }
    s.Rms = std::sqrt(squares / s.Values);
    s.StdDev = std::sqrt(deviations / s.Values);
    return naive;
}

// Follows one input edge by edge. A cycle runs from one rise to the next, and a pulse counts only
// if both its rise and its fall lie in the range.
TDigitalStats NaiveDigital(const std::vector<TFSData>& r, size_t first, size_t last, int k) {
    TDigitalStats d;
    std::vector<int64_t> hold(last - first + 1);
    int64_t at = 0;
    std::vector<int64_t> rises, periods;
    // A pulseStart of -1 says that no pulse with a known start is open. Zero would not do, because
    // a rise can come at time 0 when stamps repeat.
    int64_t high = 0, cycles = 0, pulseStart = -1, lastPulse = 0;
    int64_t shortest = INT64_MAX, longest = -1;
    // Starts at the second sample, since an edge needs the sample before it and the one before
    // first is outside the range.
    for (size_t i = first + 1; i <= last; ++i) {
        at += std::max<int64_t>(
            0, std::llround((TimeStampToDateTime(r[i].Time) - TimeStampToDateTime(r[i - 1].Time)) *
                            8640000));
        const bool before = r[i - 1].DigitalIn >> k & 1, now = r[i].DigitalIn >> k & 1;
        if (!before && now) {
            ++d.Rising;
            // This rise closes the cycle that the rise before it opened. A fall must have come in
            // between, so lastPulse holds the high time of exactly that cycle.
            if (!rises.empty()) {
                periods.push_back(at - rises.back());
                cycles += at - rises.back();
                high += lastPulse;
            }
            rises.push_back(at);
            pulseStart = at;
            lastPulse = 0;
        } else if (before && !now) {
            ++d.Falling;
            // If the input was already high at first, its fall counts as an edge but gives no
            // pulse, as the start was not seen.
            if (pulseStart >= 0) {
                lastPulse = at - pulseStart;
                shortest = std::min(shortest, lastPulse);
                longest = std::max(longest, lastPulse);
                pulseStart = -1;
            }
        }
    }
    d.Period = d.Frequency = d.Duty = d.ShortestPulse = d.LongestPulse = NAN;
    if (!periods.empty()) {
        std::sort(periods.begin(), periods.end());
        const size_t n = periods.size();
        // The median, with an even count taking the middle of the two central periods: 10, 20, 30
        // and 40 hundredths give 25, or 0.25 seconds.
        d.Period = (n % 2 ? periods[n / 2] : (periods[n / 2 - 1] + periods[n / 2]) / 2.0) / 100.0;
        d.Frequency = 1 / d.Period;
        // Total high time over total cycle time, so long cycles weigh more than they would in an
        // average of the single ratios.
        d.Duty = double(high) / cycles;
    }
    // Tested against 0 inclusive because a pulse between repeated stamps has length 0 and still
    // counts; -1 means there was none.
    if (longest >= 0) {
        d.ShortestPulse = shortest / 100.0;
        d.LongestPulse = longest / 100.0;
    }
    return d;
}

// NaN equals nothing, itself included, so an expected NaN is checked apart. The tolerance is
// relative for values above 1 and absolute below: at 1e-12, an expected 0.03 may be off by 1e-12
// and an expected 500 by 5e-10.
void ExpectNear(double actual, double expected, double relative, const char* what) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what;
        return;
    }
    EXPECT_NEAR(actual, expected, relative * std::max(1.0, std::fabs(expected))) << what;
}

// The ten million samples, the index and the statistics are made once before the first test of the
// suite and freed after the last. The tests must leave them unchanged, or the outcome would depend
// on their order.
class ChartStatsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Records = new std::vector<TFSData>(Recording(10'000'000, 5));
        Index = new TChartIndex;
        Index->Build(*Records);
        Stats = new TChartStats;
        Stats->Build(*Records);
    }
    static void TearDownTestSuite() {
        delete Records;
        delete Index;
        delete Stats;
    }
    static std::vector<TFSData>* Records;
    static TChartIndex* Index;
    static TChartStats* Stats;
};
std::vector<TFSData>* ChartStatsTest::Records;
TChartIndex* ChartStatsTest::Index;
TChartStats* ChartStatsTest::Stats;

TEST_F(ChartStatsTest, AnalogStatisticsOfRandomRangesMatchAPlainPass) {
    std::mt19937_64 random(11);
    const size_t n = Records->size();
    // The whole recording, a single sample at either end, two samples across a group border,
    // exactly group 1, and a range that begins and ends inside groups. Those at 0, 1023 and 1024
    // lie in the opening run of gaps and so have no values.
    std::vector<std::pair<size_t, size_t>> ranges = {{0, n - 1},   {0, 0},       {n - 1, n - 1},
                                                     {1023, 1024}, {1024, 2047}, {5, 70000}};
    for (int k = 0; k < 24; ++k) {
        size_t a = random() % n, b = random() % n;
        if (k % 3 == 0)
            b = std::min(n - 1, a + random() % 5000); // short ranges far in
        ranges.emplace_back(std::min(a, b), std::max(a, b));
    }
    for (const auto& [first, last] : ranges) {
        // The sawtooth, the plateaus and the sine each pass both levels, so time above and time
        // below occur in each shape.
        const double high = 7.5, low = 2.25;
        const TNaive naive = NaiveStats(*Records, first, last, high, low);
        const TRangeStats got = RangeStats(*Records, *Index, *Stats, first, last, high, low);
        SCOPED_TRACE(testing::Message() << first << ".." << last);
        EXPECT_EQ(got.Count, naive.Stats.Count);
        EXPECT_EQ(got.Values, naive.Stats.Values);
        EXPECT_EQ(got.Gaps, naive.Stats.Gaps);
        if (naive.Stats.Values > 0) {
            EXPECT_EQ(got.Min, naive.Stats.Min);
            EXPECT_EQ(got.Max, naive.Stats.Max);
            // The mean to 1e-12 of a long-double sum.
            EXPECT_LE(std::fabs(got.Mean - naive.Stats.Mean), 1e-12 * std::fabs(naive.Stats.Mean));
            // These tolerances are wider than the one for the mean, as the reference adds up
            // squares and deviations in plain double.
            ExpectNear(got.Rms, naive.Stats.Rms, 1e-10, "RMS");
            ExpectNear(got.StdDev, naive.Stats.StdDev, 1e-9, "standard deviation");
        } else {
            EXPECT_TRUE(std::isnan(got.Mean));
        }
        EXPECT_DOUBLE_EQ(got.Seconds, naive.Stats.Seconds);
        EXPECT_DOUBLE_EQ(got.SecondsAbove, naive.Stats.SecondsAbove);
        EXPECT_DOUBLE_EQ(got.SecondsBelow, naive.Stats.SecondsBelow);
    }
}

TEST_F(ChartStatsTest, DigitalMeasurementsOfRandomRangesMatchAPlainPass) {
    std::mt19937_64 random(13);
    const size_t n = Records->size();
    for (int k = 0; k < 40; ++k) {
        size_t a = random() % n, b = random() % n;
        // An odd k also means an odd input, so inputs 1, 3, 5 and 7 get at most 20000 samples.
        // Input 5, with its period of 100000, cannot show a whole cycle in that, which brings in
        // the results that are NaN.
        if (k % 2)
            b = std::min(n - 1, a + random() % 20000);
        const size_t first = std::min(a, b), last = std::max(a, b);
        const int input = k % 8;
        SCOPED_TRACE(testing::Message() << first << ".." << last << " input " << input);
        const TDigitalStats want = NaiveDigital(*Records, first, last, input);
        const TDigitalStats got = DigitalStats(*Records, *Index, *Stats, first, last, input);
        EXPECT_EQ(got.Rising, want.Rising);
        EXPECT_EQ(got.Falling, want.Falling);
        ExpectNear(got.Period, want.Period, 1e-12, "period");
        ExpectNear(got.Frequency, want.Frequency, 1e-12, "frequency");
        ExpectNear(got.Duty, want.Duty, 1e-12, "duty");
        ExpectNear(got.ShortestPulse, want.ShortestPulse, 1e-12, "shortest");
        ExpectNear(got.LongestPulse, want.LongestPulse, 1e-12, "longest");
    }
}

TEST(ChartStatsOrderTest, StatisticsInAnyTimeOrderMatchAPlainPass) {
    for (const int times : {1, 2}) {
        std::vector<TFSData> records = Recording(300000, 9);
        std::mt19937 random(3);
        // In the first round 100 samples span 99 hundredths and the step back to the start counts
        // as nothing. In the second the stamps are drawn at random from 1000 seconds.
        for (size_t i = 0; i < records.size(); ++i)
            records[i].Time = StampFrom(
                8640000 + (times == 1 ? static_cast<int64_t>(i % 100) : random() % 100000));
        TChartIndex index;
        index.Build(records);
        // Confirms that the index has marked this recording as disordered; otherwise the
        // comparisons below would only repeat the ordered case.
        ASSERT_TRUE(index.Disordered());
        TChartStats stats;
        stats.Build(records);
        for (int k = 0; k < 12; ++k) {
            size_t a = random() % records.size(), b = random() % records.size();
            const size_t first = std::min(a, b), last = std::max(a, b);
            const int input = k % 8;
            SCOPED_TRACE(testing::Message() << times << ": " << first << ".." << last);
            const TDigitalStats want = NaiveDigital(records, first, last, input);
            const TDigitalStats got = DigitalStats(records, index, stats, first, last, input);
            EXPECT_EQ(got.Rising, want.Rising);
            EXPECT_EQ(got.Falling, want.Falling);
            ExpectNear(got.Period, want.Period, 1e-12, "period");
            ExpectNear(got.Duty, want.Duty, 1e-12, "duty");
            ExpectNear(got.LongestPulse, want.LongestPulse, 1e-12, "longest");
            const TRangeStats naive = NaiveStats(records, first, last, 7.5, 2.25).Stats;
            const TRangeStats range = RangeStats(records, index, stats, first, last, 7.5, 2.25);
            EXPECT_EQ(range.Gaps, naive.Gaps);
            EXPECT_DOUBLE_EQ(range.Seconds, naive.Seconds);
            EXPECT_DOUBLE_EQ(range.SecondsAbove, naive.SecondsAbove);
            EXPECT_DOUBLE_EQ(range.SecondsBelow, naive.SecondsBelow);
        }
    }
}

TEST(ChartStatsSmallTest, KnownSquareWaveAndLevels) {
    // 10 ms apart; input 0 high for 3 samples of every 10; AIN 0..9 rising each cycle.
    std::vector<TFSData> records;
    for (int i = 0; i < 100; ++i)
        records.push_back(
            Sample(StampAfterMidnight(i), static_cast<float>(i % 10), 0, 0, 0, i % 10 < 3 ? 1 : 0));
    // Sample 50 had the value 0, so the gap takes one value away but leaves the sum as it was.
    records[50].AnalogIn = NaN;
    TChartIndex index;
    index.Build(records);
    TChartStats stats;
    stats.Build(records);
    const TDigitalStats d = DigitalStats(records, index, stats, 0, 99, 0);
    EXPECT_EQ(d.Rising, 9u); // at 10, 20, ... 90
    // Falls come at 3, 13 and so on to 93. The first of them ends a pulse that was high from the
    // beginning of the range, so it counts here but not among the pulses.
    EXPECT_EQ(d.Falling, 10u);
    EXPECT_DOUBLE_EQ(d.Period, 0.1);
    EXPECT_DOUBLE_EQ(d.Frequency, 10);
    // The nine rises enclose eight cycles of 10 hundredths with 3 high in each, so 24 / 80.
    EXPECT_DOUBLE_EQ(d.Duty, 0.3);
    EXPECT_DOUBLE_EQ(d.ShortestPulse, 0.03);
    EXPECT_DOUBLE_EQ(d.LongestPulse, 0.03);
    const TRangeStats s = RangeStats(records, index, stats, 0, 99, 7.5, 1);
    EXPECT_EQ(s.Count, 100u);
    EXPECT_EQ(s.Gaps, 1u);
    EXPECT_EQ(s.Values, 99u);
    // The 100 samples have 99 steps of one hundredth between them.
    EXPECT_DOUBLE_EQ(s.Seconds, 0.99);
    EXPECT_DOUBLE_EQ(s.SecondsAbove, 0.2 - 0.01); // 8 and 9 of each cycle, the last 9 holds none
    EXPECT_DOUBLE_EQ(s.SecondsBelow, 0.1 - 0.01); // 0 of each cycle, the gap at 50 not counted
    EXPECT_EQ(s.Min, 0);
    EXPECT_EQ(s.Max, 9);
    // Ten cycles of 0 to 9 add up to 450, divided by the 99 samples that have a value.
    EXPECT_DOUBLE_EQ(s.Mean, (450.0 - 0) / 99);
    // A single sample, and one without a value.
    const TRangeStats one = RangeStats(records, index, stats, 50, 50, 7.5, 1);
    EXPECT_EQ(one.Gaps, 1u);
    EXPECT_TRUE(std::isnan(one.Mean));
    EXPECT_EQ(one.Seconds, 0);
    // No whole cycle: nothing to measure but the edges.
    const TDigitalStats part = DigitalStats(records, index, stats, 1, 12, 0);
    EXPECT_EQ(part.Rising, 1u);
    EXPECT_EQ(part.Falling, 1u);
    EXPECT_TRUE(std::isnan(part.Period));
    EXPECT_TRUE(std::isnan(part.ShortestPulse));
}

// Compares bytes, not numbers: equal NaN patterns match, 0 and -0 differ, and padding in the
// struct would count too.
bool SameBlocks(const std::vector<TChartBlock>& a, const std::vector<TChartBlock>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](const TChartBlock& x, const TChartBlock& y) {
                                                  return std::memcmp(&x, &y, sizeof x) == 0;
                                              });
}

// Compares each of the three arrays in one go. The empty test comes first because data() of an
// empty vector may be null, which memcmp must not be given.
bool SameGroups(const TChartStats& a, const TChartStats& b) {
    const auto same = [](const auto& x, const auto& y) {
        return x.size() == y.size() &&
               (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof x[0]) == 0);
    };
    return same(a.Groups(), b.Groups()) && same(a.DigitalBlocks(), b.DigitalBlocks()) &&
           same(a.DigitalGroups(), b.DigitalGroups());
}

struct TPiecesCase {
    const char* Name;
    size_t Count;
    int Times; // 0 ordered, 1 reset every 100 samples, 2 random
};

class ChartPiecesTest : public ::testing::TestWithParam<TPiecesCase> {};

TEST_P(ChartPiecesTest, BuiltInPiecesIsBuiltAtOnce) {
    const TPiecesCase c = GetParam();
    std::vector<TFSData> all = Recording(c.Count, 3);
    std::mt19937 random(17);
    for (size_t i = 0; i < all.size(); ++i) {
        if (c.Times == 1)
            all[i].Time = StampFrom(8640000 + static_cast<int64_t>(i % 100));
        else if (c.Times == 2)
            all[i].Time = StampFrom(8640000 + random() % 100000);
    }
    TChartIndex whole;
    whole.Build(all);
    TChartStats wholeStats;
    wholeStats.Build(all);

    TChartIndex pieces;
    TChartStats pieceStats;
    std::vector<TFSData> arrived;
    while (arrived.size() < all.size()) {
        // Pieces of every size, from one sample to many blocks.
        const size_t size =
            std::min<size_t>(all.size() - arrived.size(), random() % 3 == 0 ? 1 : random() % 5000);
        // Both offsets are worked out before the insertion, so they refer to the old size of
        // arrived.
        arrived.insert(arrived.end(), all.begin() + arrived.size(),
                       all.begin() + arrived.size() + size);
        // Append receives everything that has arrived, not just the new piece, and must itself
        // know how far it got. The vector may move its storage between calls as it grows.
        pieces.Append(arrived);
        pieceStats.Append(arrived);
        ASSERT_TRUE(pieces.Built());
        ASSERT_EQ(pieces.Count(), arrived.size());
    }
    // The index is finished before it is compared with the one built at once; the statistics are
    // compared straight after their last Append.
    pieces.Finish();
    EXPECT_TRUE(SameBlocks(pieces.Blocks(), whole.Blocks()));
    EXPECT_TRUE(SameBlocks(pieces.Groups(), whole.Groups()));
    EXPECT_EQ(pieces.StretchStarts(), whole.StretchStarts());
    EXPECT_EQ(pieces.Disordered(), whole.Disordered());
    EXPECT_EQ(pieces.TimeMin(), whole.TimeMin());
    EXPECT_EQ(pieces.TimeMax(), whole.TimeMax());
    EXPECT_TRUE(SameGroups(pieceStats, wholeStats));
}

INSTANTIATE_TEST_SUITE_P(Times, ChartPiecesTest,
                         ::testing::Values(TPiecesCase{"Ordered", 300000, 0},
                                           TPiecesCase{"RestartEvery100", 100000, 1},
                                           TPiecesCase{"Random", 100000, 2},
                                           TPiecesCase{"Short", 70, 0}),
                         [](const auto& param) { return std::string(param.param.Name); });

// The builder's three ways in (sample by sample as a download hands them, in uneven runs as a
// reader has them, a whole vector) give the recording that building all at once gives.
TEST(RecordingBuilderTest, EveryWayInBuildsTheIndexAndTheStatisticsOfAllAtOnce) {
    // 200003 is 3125 blocks of 64 and 3 samples over, so Finish has a part block and a part group
    // to complete.
    const std::vector<TFSData> all = Recording(200'003, 4);
    TChartIndex index;
    index.Build(all);
    TChartStats stats;
    stats.Build(all);
    const auto check = [&](const TRecording& built) {
        EXPECT_EQ(built.Records().size(), all.size());
        EXPECT_TRUE(built.TimesValid());
        EXPECT_TRUE(SameBlocks(built.Index().Blocks(), index.Blocks()));
        EXPECT_TRUE(SameBlocks(built.Index().Groups(), index.Groups()));
        EXPECT_EQ(built.Index().StretchStarts(), index.StretchStarts());
        EXPECT_TRUE(SameGroups(built.Stats(), stats));
        EXPECT_EQ(built.Index().MemoryBytes(), index.MemoryBytes());
    };

    TRecordingBuilder taken;
    taken.Announce(all.size());
    // The assertion in this loop allows at most Piece samples to be waiting for the index at any
    // moment.
    for (size_t i = 0; i < all.size(); ++i) {
        taken.Take(all[i]);
        // Built a piece behind the samples, never all at the end.
        ASSERT_GE(taken.Recording().Index().Count() + TRecordingBuilder::Piece, taken.Count());
    }
    const TRecording one = taken.Finish();
    check(one);
    EXPECT_EQ(one.Announced(), all.size());
    EXPECT_FALSE(one.Incomplete());
    EXPECT_EQ(taken.Count(), 0u); // emptied by Finish

    TRecordingBuilder runs;
    // Runs grow as 1, 10, 37, 118 and so on, so their borders fall at uneven places in the blocks;
    // min cuts the last one to what is left. Nothing is announced on this way in.
    for (size_t at = 0, run = 1; at < all.size(); at += run, run = run * 3 + 7)
        runs.Append(all.data() + at, std::min(run, all.size() - at));
    check(runs.Finish());

    check(BuildRecording(all));
}

TEST(RecordingBuilderTest, ARefusedStampKeepsTheSamplesAndItsError) {
    std::vector<TFSData> bad = Recording(200'003, 4);
    // The bad stamp lies near the middle, so the builder has samples indexed before it and must go
    // on taking those that follow.
    bad[100000].Time.Month = 0x13;
    std::string expected;
    try {
        TChartIndex index;
        index.Build(bad);
    } catch (const EConvertError& error) {
        expected = error.Message;
    }
    // Makes sure the plain index build did refuse the recording, as its message is the reference
    // for the check at the end.
    ASSERT_FALSE(expected.empty());
    TRecordingBuilder builder;
    for (const TFSData& s : bad)
        builder.Take(s);
    const TRecording refused = builder.Finish();
    EXPECT_EQ(refused.Records().size(), bad.size());
    EXPECT_FALSE(refused.TimesValid());
    // The samples survive, but index and statistics are empty, including what had been built
    // before the bad stamp.
    EXPECT_EQ(refused.Index().Count(), 0u);
    EXPECT_EQ(refused.Stats().Count(), 0u);
    try {
        refused.CheckTimes();
        // Reached only when CheckTimes returns without throwing, which would otherwise let the
        // test pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message, expected);
    }
}

// A download cut short: the header announced more than came.
TEST(RecordingBuilderTest, FewerSamplesThanAnnouncedIsIncomplete) {
    TRecordingBuilder builder;
    builder.Announce(1000);
    // The 400 samples have valid stamps, so the shortfall against the 1000 announced is the one
    // thing that marks this recording.
    for (const TFSData& s : Recording(400, 0))
        builder.Take(s);
    const TRecording cut = builder.Finish();
    EXPECT_TRUE(cut.Incomplete());
    EXPECT_EQ(cut.Announced(), 1000u);
    EXPECT_EQ(cut.Count(), 400u);
    // A header that lies about more than memory holds is no failure.
    TRecordingBuilder liar;
    liar.Announce(SIZE_MAX / 2);
    liar.Take(Recording(1, 0)[0]);
    EXPECT_EQ(liar.Finish().Count(), 1u);
}

TEST(ChartPiecesErrorTest, ABadStampEmptiesBoth) {
    std::vector<TFSData> records = Recording(3000, 1);
    TChartIndex index;
    TChartStats stats;
    std::vector<TFSData> arrived(records.begin(), records.begin() + 1000);
    index.Append(arrived);
    stats.Append(arrived);
    // Sample 1500 lies beyond the 1000 already appended, so the error comes while going on from a
    // good state. Both classes must then drop the good part too.
    records[1500].Time.Hour = 0x24;
    EXPECT_THROW(index.Append(records), EConvertError);
    EXPECT_THROW(stats.Append(records), EConvertError);
    EXPECT_EQ(index.Count(), 0u);
    EXPECT_EQ(stats.Count(), 0u);
}

} // namespace
