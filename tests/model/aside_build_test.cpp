// The recording built with its index and statistics on threads of their own (as a large file is
// read) against the same built in line, and the statistics' per-group time held high and edges
// against a plain pass over every sample.

#include "model/ChartIndex.h"
#include "model/ChartStats.h"
#include "model/RecordingBuilder.h"

#include "platform/Exception.h"
#include "recordings/Samples.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

TBcdTimeStamp StampFrom(int64_t hundredths) {
    const int64_t seconds = hundredths / 100;
    return Stamp(2008, 12, 1 + static_cast<int>(seconds / 86400),
                 static_cast<int>(seconds / 3600 % 24), static_cast<int>(seconds / 60 % 60),
                 static_cast<int>(seconds % 60), static_cast<int>(hundredths % 100));
}

struct TAsideCase {
    const char* Name;
    size_t Count;
    int Times;       // 0 ordered with pauses, 1 restarting every 100 samples, 2 random
    int Digital;     // 0 steady, 1 every input toggling at its own rate, 2 random
    size_t BadStamp; // a month 13 here, or SIZE_MAX for none
};

std::vector<TFSData> Samples(const TAsideCase& c) {
    std::mt19937 random(5);
    std::vector<TFSData> records(c.Count);
    int64_t t = 8640000;
    for (size_t i = 0; i < c.Count; ++i) {
        TFSData& s = records[i];
        t += c.Times == 0 ? (random() % 50 == 0 ? 700 : 1) : 0;
        s.Time = StampFrom(c.Times == 1   ? 8640000 + static_cast<int64_t>(i % 100)
                           : c.Times == 2 ? 8640000 + random() % 100000
                                          : t);
        if (c.Digital == 1) {
            uint8_t din = 0;
            for (int k = 0; k < 8; ++k)
                din |= static_cast<uint8_t>((i / (size_t{1} << k) + k) % 2 << k);
            s.DigitalIn = din;
        } else {
            s.DigitalIn = c.Digital == 2 ? static_cast<uint8_t>(random()) : 0x41;
        }
        s.ExtRising = static_cast<uint8_t>(random() % 300 == 0 ? 1u << random() % 8 : 0);
        s.AnalogIn = static_cast<float>(random() % 10000) / 7.0f;
        if (i == c.BadStamp)
            s.Time.Month = 0x13;
    }
    return records;
}

bool SameBytes(const auto& a, const auto& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

class AsideBuildTest : public ::testing::TestWithParam<TAsideCase> {};

TEST_P(AsideBuildTest, BuildsWhatTheBuilderBuildsInLine) {
    const std::vector<TFSData> all = Samples(GetParam());
    TRecordingBuilder inLine, aside;
    aside.BuildAside();
    for (TRecordingBuilder* builder : {&inLine, &aside}) {
        builder->Announce(all.size());
        // Runs of uneven length, as a reader hands them over, and a look at what has arrived.
        for (size_t at = 0, run = 1; at < all.size(); at += run, run = run * 5 % 70001 + 3) {
            builder->Append(all.data() + at, std::min(run, all.size() - at));
            if (at < all.size() / 2 && at + run >= all.size() / 2) {
                builder->Update();
                EXPECT_EQ(builder->Recording().Index().Count(),
                          builder->Recording().TimesValid() ? builder->Count() : 0u);
            }
        }
    }
    const TRecording a = inLine.Finish(), b = aside.Finish();
    ASSERT_EQ(b.Records().size(), all.size());
    EXPECT_EQ(std::memcmp(b.Records().data(), all.data(), all.size() * sizeof(TFSData)), 0);
    EXPECT_EQ(b.TimesValid(), GetParam().BadStamp == SIZE_MAX);
    EXPECT_EQ(b.TimesValid(), a.TimesValid());
    if (!a.TimesValid()) {
        std::string first, second;
        try {
            a.CheckTimes();
        } catch (const EConvertError& e) {
            first = e.Message;
        }
        try {
            b.CheckTimes();
        } catch (const EConvertError& e) {
            second = e.Message;
        }
        EXPECT_FALSE(second.empty());
        EXPECT_EQ(second, first);
    }
    EXPECT_EQ(b.Index().Count(), a.Index().Count());
    EXPECT_TRUE(SameBytes(b.Index().Blocks(), a.Index().Blocks()));
    EXPECT_TRUE(SameBytes(b.Index().Groups(), a.Index().Groups()));
    EXPECT_EQ(b.Index().StretchStarts(), a.Index().StretchStarts());
    EXPECT_EQ(b.Stats().Count(), a.Stats().Count());
    EXPECT_TRUE(SameBytes(b.Stats().Groups(), a.Stats().Groups()));
    EXPECT_TRUE(SameBytes(b.Stats().DigitalBlocks(), a.Stats().DigitalBlocks()));
    EXPECT_TRUE(SameBytes(b.Stats().DigitalGroups(), a.Stats().DigitalGroups()));
    EXPECT_EQ(b.MemoryBytes(), a.MemoryBytes());
}

// Each group's time held, time high per input and edges, sample by sample as defined: a sample
// holds until the next one (never less than nothing), counted in its own group; an edge counts
// in the group of the sample where the input changed.
TEST_P(AsideBuildTest, GroupsHoldAndCountEdgesAsAPlainPass) {
    const std::vector<TFSData> all = Samples(GetParam());
    const TRecording built = BuildRecording(all);
    if (GetParam().BadStamp != SIZE_MAX) {
        EXPECT_EQ(built.Stats().Count(), 0u); // a refused stamp keeps no statistics
        return;
    }
    const std::vector<TStatsGroup>& groups = built.Stats().Groups();
    const size_t g = TChartIndex::GroupSize;
    ASSERT_EQ(groups.size(), (all.size() + g - 1) / g);
    std::vector<TStatsGroup> plain(groups.size());
    for (size_t i = 1; i < all.size(); ++i) {
        int64_t before = 0, now = 0;
        ASSERT_TRUE(StampHundredths(all[i - 1].Time, before));
        ASSERT_TRUE(StampHundredths(all[i].Time, now));
        TStatsGroup& held = plain[(i - 1) / g];
        held.Held += std::max<int64_t>(0, now - before);
        for (int k = 0; k < DigitalInputs; ++k) {
            const bool was = all[i - 1].DigitalIn >> k & 1, is = all[i].DigitalIn >> k & 1;
            if (was)
                held.High[k] += std::max<int64_t>(0, now - before);
            plain[i / g].Rises[k] += !was && is;
            plain[i / g].Falls[k] += was && !is;
        }
    }
    for (size_t k = 0; k < groups.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(groups[k].Held, plain[k].Held);
        EXPECT_EQ(groups[k].High, plain[k].High);
        EXPECT_EQ(groups[k].Rises, plain[k].Rises);
        EXPECT_EQ(groups[k].Falls, plain[k].Falls);
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, AsideBuildTest,
                         ::testing::Values(TAsideCase{"Ordered", 300'001, 0, 1, SIZE_MAX},
                                           TAsideCase{"SteadyInputs", 200'000, 0, 0, SIZE_MAX},
                                           TAsideCase{"ClockRestarts", 150'017, 1, 2, SIZE_MAX},
                                           TAsideCase{"RandomTimes", 100'003, 2, 2, SIZE_MAX},
                                           TAsideCase{"BadStampLate", 200'000, 0, 1, 180'000},
                                           TAsideCase{"BadStampFirst", 70'000, 0, 1, 0},
                                           TAsideCase{"Short", 70, 0, 1, SIZE_MAX}),
                         [](const auto& param) { return std::string(param.param.Name); });

} // namespace
