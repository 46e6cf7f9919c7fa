// What the chart keeps of a recording: time stamps converted exactly as TimeStampToDateTime does
// (errors included), block and group summaries against a plain pass over the samples, the
// stretches of non-decreasing time, the cost per sample, and the sample nearest a time against a
// search of every sample.

#include "model/ChartIndex.h"

#include "platform/Exception.h"
#include "recordings/Samples.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

namespace {

// Holds the quick stamp converter and the chart index against slow reference code kept beside the
// tests. ErrorOf sends one stamp through either conversion and hands back the error text, so that
// refusals compare as strings. Walk makes repeatable recordings from a seed; tests overwrite some
// stamps or values before TChartIndex builds from them, and ExpectSummary and Nearest then read
// the same samples one by one. Times are compared exactly, so the index has to arrive at the very
// doubles that TimeStampToDateTime gives.
std::string ErrorOf(const TBcdTimeStamp& stamp, bool fast) {
    try {
        TStampConverter convert;
        if (fast)
            convert(stamp);
        else
            TimeStampToDateTime(stamp);
    } catch (const EConvertError& e) {
        return e.what();
    }
    return "";
}

TEST(StampConverterTest, GivesTheDoubleOfTheFullConversionAcrossDates) {
    std::mt19937 random(7);
    // One converter serves the whole loop, so what it keeps from one stamp is put to the test by
    // the next.
    TStampConverter convert;
    for (int i = 0; i < 200000; ++i) {
        // Mostly the same few dates, as in a recording, with every time of day.
        TBcdTimeStamp stamp =
            Stamp(2000 + static_cast<int>(random() % 100), 1 + random() % 12, 1 + random() % 28,
                  random() % 24, random() % 60, random() % 60, random() % 100);
        // Two of three stamps fall on the leap day 29 February 2008; the third keeps its random
        // date, whose day stops at 28 to be valid in any month. The date therefore both repeats
        // and changes from call to call.
        if (i % 3)
            stamp = Stamp(2008, 2, 29, random() % 24, random() % 60, random() % 60, random() % 100);
        ASSERT_EQ(convert(stamp), TimeStampToDateTime(stamp)) << i;
    }
    // Bytes that are not BCD still decode as the full conversion decodes them.
    const TBcdTimeStamp odd{0x1A, 0x3F, 0x0F, 0x1F, 0x09, 0x0B, 99};
    EXPECT_EQ(convert(odd), TimeStampToDateTime(odd));
}

TEST(StampConverterTest, RejectsWhatTheFullConversionRejectsWithItsError) {
    TBcdTimeStamp base = Stamp(2008, 12, 31, 23, 59, 59, 99);
    std::vector<TBcdTimeStamp> bad;
    // The plus turns each lambda into a plain function pointer. Without it each would have its own
    // type and the braced list could not be deduced.
    for (const auto change :
         {+[](TBcdTimeStamp& s) { s.Month = 0x13; }, +[](TBcdTimeStamp& s) { s.Month = 0x00; },
          +[](TBcdTimeStamp& s) { s.Day = 0x32; }, +[](TBcdTimeStamp& s) { s.Day = 0x00; },
          +[](TBcdTimeStamp& s) { s.Hour = 0x24; }, +[](TBcdTimeStamp& s) { s.Minute = 0x60; },
          +[](TBcdTimeStamp& s) { s.Second = 0x5A; }, +[](TBcdTimeStamp& s) { s.Hundredths = 100; },
          +[](TBcdTimeStamp& s) {
              // Two faults in one stamp, the 30th of February and hour 25. The error texts must
              // still agree, so the converter has to report the same fault as the full conversion.
              s.Month = 0x02;
              s.Day = 0x30;
              s.Hour = 0x25;
          }}) {
        TBcdTimeStamp stamp = base;
        change(stamp);
        const std::string expected = ErrorOf(stamp, false);
        // The full conversion must refuse the stamp first; if both accepted it, the comparison
        // below would hold without testing anything.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ErrorOf(stamp, true), expected);
    }
    // A remembered date does not let a bad time through.
    TStampConverter convert;
    convert(base);
    base.Hour = 0x24;
    EXPECT_THROW(convert(base), EConvertError);
}

// Values run from -5 to 14.98, with about one in 50 replaced by NaN. Time moves on by 0, 1 or 2
// hundredths, so stamps repeat but do not go back until a test rewrites them.
std::vector<TFSData> Walk(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<TFSData> records;
    int64_t hundredths = 0;
    for (size_t i = 0; i < count; ++i) {
        float value = static_cast<float>(random() % 1000) / 50.0f - 5.0f;
        if (random() % 50 == 0)
            value = std::numeric_limits<float>::quiet_NaN();
        records.push_back(Sample(StampAfterMidnight(hundredths), value));
        hundredths += random() % 3;
    }
    return records;
}

// Takes the samples from first up to but not including last. The value limits start at plus and
// minus infinity, and a block of nothing but NaN must be left with exactly these.
void ExpectSummary(const std::vector<TFSData>& records, const TChartBlock& block, size_t first,
                   size_t last) {
    double minTime = 1e300, maxTime = -1e300;
    float minValue = std::numeric_limits<float>::infinity(), maxValue = -minValue;
    uint32_t nans = 0;
    for (size_t i = first; i < last; ++i) {
        const double t = TimeStampToDateTime(records[i].Time);
        minTime = std::min(minTime, t);
        maxTime = std::max(maxTime, t);
        // A sample without a value has already counted towards the times above; here it adds to
        // the NaN count and is kept out of the value limits.
        if (std::isnan(records[i].AnalogIn)) {
            ++nans;
            continue;
        }
        minValue = std::min(minValue, records[i].AnalogIn);
        maxValue = std::max(maxValue, records[i].AnalogIn);
    }
    EXPECT_EQ(block.MinTime, minTime) << first;
    EXPECT_EQ(block.MaxTime, maxTime) << first;
    EXPECT_EQ(block.MinValue, minValue) << first;
    EXPECT_EQ(block.MaxValue, maxValue) << first;
    EXPECT_EQ(block.NaNCount, nans) << first;
}

TEST(ChartIndexTest, SummariesAndStretchesMatchAPassOverTheSamples) {
    // The first rewrite below gives sample 1000 the time 300, while its neighbour before it stands
    // near 999. As 1000 = 15 * 64 + 40, that step back lies inside block 15.
    std::vector<TFSData> records = Walk(5000, 3);
    // The clock set back twice, once inside a block and once at a block's start; a run of
    // samples without a value fills one block.
    for (size_t i = 1000; i < records.size(); ++i)
        records[i].Time = StampAfterMidnight(static_cast<int64_t>(i) - 700);
    // Sample 2560 gets time 560 after 1859 at sample 2559, a step back exactly where block 40
    // begins. From there time rises by one a sample, so no further stretch starts.
    for (size_t i = 64 * 40; i < records.size(); ++i)
        records[i].Time = StampAfterMidnight(static_cast<int64_t>(i) - 2000);
    for (size_t i = 64 * 50; i < 64 * 51; ++i)
        records[i].AnalogIn = std::numeric_limits<float>::quiet_NaN();

    TChartIndex index;
    index.Build(records);
    ASSERT_TRUE(index.Built());
    EXPECT_EQ(index.Count(), records.size());
    EXPECT_FALSE(index.Disordered());
    EXPECT_EQ(index.StretchStarts(), (std::vector<size_t>{0, 1000, 64 * 40}));
    // Rounded up for the part block at the end: 5000 samples make 79 blocks, the last with 8
    // samples, and likewise 5 groups, the last with 904.
    ASSERT_EQ(index.Blocks().size(), (records.size() + 63) / 64);
    for (size_t b = 0; b < index.Blocks().size(); ++b)
        ExpectSummary(records, index.Blocks()[b], b * 64, std::min(b * 64 + 64, records.size()));
    ASSERT_EQ(index.Groups().size(), (records.size() + 1023) / 1024);
    for (size_t g = 0; g < index.Groups().size(); ++g)
        ExpectSummary(records, index.Groups()[g], g * 1024,
                      std::min(g * 1024 + 1024, records.size()));
    double timeMin = 1e300, timeMax = -1e300;
    for (const TFSData& r : records) {
        timeMin = std::min(timeMin, TimeStampToDateTime(r.Time));
        timeMax = std::max(timeMax, TimeStampToDateTime(r.Time));
    }
    EXPECT_EQ(index.TimeMin(), timeMin);
    EXPECT_EQ(index.TimeMax(), timeMax);
}

TEST(ChartIndexTest, TimeGoingBackAllTheTimeKeepsNoStretches) {
    std::vector<TFSData> records = Walk(10000, 5);
    // 7919 % 5000 is 2919, so the times run 0, 2919, 838, 3757, 1676 and so on, going back on more
    // than half of the steps.
    for (size_t i = 0; i < records.size(); ++i)
        records[i].Time = StampAfterMidnight(static_cast<int64_t>((i * 7919) % 5000));
    TChartIndex index;
    index.Build(records);
    EXPECT_TRUE(index.Disordered());
    EXPECT_TRUE(index.StretchStarts().empty());
}

TEST(ChartIndexTest, EmptyAndRejectedRecordings) {
    TChartIndex index;
    index.Build({});
    EXPECT_TRUE(index.Built());
    EXPECT_FALSE(index.Disordered());
    // With no samples the limits stay reversed, the minimum above the maximum.
    EXPECT_EQ(index.TimeMin(), 1.7e300);
    EXPECT_EQ(index.TimeMax(), -1.7e300);

    std::vector<TFSData> records = Walk(300, 1);
    // A good build comes first, so that the failed one after it has blocks to drop and a built
    // state to lose.
    index.Build(records);
    records[200].Time.Month = 0x13;
    EXPECT_THROW(index.Build(records), EConvertError);
    EXPECT_FALSE(index.Built());
    EXPECT_TRUE(index.Blocks().empty());
}

TEST(ChartIndexTest, KeepsLessThanOneBytePerSample) {
    // A million samples make 15625 blocks and 977 groups, so the limit leaves about 60 bytes for
    // each of them.
    const std::vector<TFSData> records = Walk(1'000'000, 9);
    TChartIndex index;
    index.Build(records);
    EXPECT_LE(index.MemoryBytes(), records.size());
}

size_t Nearest(const std::vector<TFSData>& records, double time) {
    size_t best = SIZE_MAX;
    double distance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < records.size(); ++i) {
        const double d = std::fabs(TimeStampToDateTime(records[i].Time) - time);
        // Strictly less, so that of two equally near samples the one stored first stays. With no
        // samples the result remains SIZE_MAX.
        if (d < distance) {
            best = i;
            distance = d;
        }
    }
    return best;
}

TEST(NearestSampleTest, FindsWhatASearchOfEverySampleFinds) {
    std::vector<TFSData> ordered = Walk(3000, 11);
    std::vector<TFSData> setBack = ordered;
    for (size_t i = 2000; i < setBack.size(); ++i)
        setBack[i].Time = StampAfterMidnight(static_cast<int64_t>(i) - 1500);
    std::vector<TFSData> disordered = ordered;
    for (size_t i = 0; i < disordered.size(); ++i)
        disordered[i].Time = StampAfterMidnight(static_cast<int64_t>((i * 7919) % 1500));
    // A clock that restarts every 100 samples, across midnight: every block spans the same
    // times, and the search reads whole blocks.
    std::vector<TFSData> restarting = ordered;
    for (size_t i = 0; i < restarting.size(); ++i)
        restarting[i].Time = i % 2 ? StampAfterMidnight(8639950 + static_cast<int64_t>(i % 100) / 2)
                                   : Stamp(2009, 1, 1, 0, 0, 0, static_cast<int>(i % 100));
    std::mt19937 random(2);
    for (const std::vector<TFSData>* records : {&ordered, &setBack, &disordered, &restarting}) {
        TChartIndex index;
        index.Build(*records);
        // Times are in days, so the margin of 1e-5 is 0.864 seconds; it lets some searches fall
        // before the first time or after the last.
        const double from = index.TimeMin() - 1e-5, to = index.TimeMax() + 1e-5;
        for (int k = 0; k < 300; ++k) {
            // Random times, and sample times themselves (ties go to the earliest stored).
            double time = from + (to - from) * (random() % 100000) / 100000.0;
            if (k % 3 == 0)
                time = TimeStampToDateTime((*records)[random() % records->size()].Time);
            // Halfway between two samples: both are as near, the first stored wins.
            if (k % 3 == 1)
                time = (TimeStampToDateTime((*records)[random() % records->size()].Time) +
                        TimeStampToDateTime((*records)[random() % records->size()].Time)) /
                       2;
            // Compares positions and not distances, so the index search must also settle ties as
            // Nearest does.
            ASSERT_EQ(NearestSample(*records, index, time), Nearest(*records, time)) << k;
        }
    }
    TChartIndex empty;
    empty.Build({});
    EXPECT_EQ(NearestSample({}, empty, 1.0), SIZE_MAX);
}

} // namespace
