// The feed between a download's thread and the window's: what the window collects while the
// samples arrive is always a prefix of them, nothing is lost or doubled, and the finished
// recording is the one built all at once.

#include "model/RecordingBuilder.h"
#include "model/RecordingFeed.h"

#include "recordings/Samples.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

std::vector<TFSData> Ramp(size_t count) {
    std::vector<TFSData> records(count);
    for (size_t i = 0; i < count; ++i) {
        records[i].Time = StampAfterMidnight(static_cast<int64_t>(i % 5000));
        records[i].AnalogIn = static_cast<float>(i);
        records[i].DigitalIn = static_cast<uint8_t>(i);
    }
    return records;
}

TEST(RecordingFeedTest, CollectingWhileTheSamplesArriveKeepsEveryOneInOrder) {
    const std::vector<TFSData> all = Ramp(300'001);
    TRecordingFeed feed;
    std::atomic<bool> done{false};
    std::jthread reader([&] {
        feed.Announce(all.size());
        for (const TFSData& s : all)
            feed.Take(s);
        done = true;
    });
    TRecordingBuilder shown;
    size_t collects = 0;
    while (!done || feed.Received() > shown.Count()) {
        const size_t before = shown.Count();
        const size_t came = feed.Collect(shown);
        ++collects;
        ASSERT_EQ(shown.Count(), before + came);
        ASSERT_LE(shown.Count(), feed.Received());
        // The index and the statistics follow what the view shows.
        ASSERT_EQ(shown.Recording().Index().Count(), shown.Count());
        ASSERT_EQ(shown.Recording().Stats().Count(), shown.Count());
        for (size_t i = before; i < shown.Count(); i += 997)
            ASSERT_EQ(shown.Recording().Records()[i].AnalogIn, static_cast<float>(i));
    }
    reader.join();
    feed.Collect(shown);
    EXPECT_GT(collects, 1u);
    EXPECT_EQ(feed.Announced(), all.size());
    const TRecording arrived = shown.Finish();
    const TRecording whole = BuildRecording(all);
    ASSERT_EQ(arrived.Count(), all.size());
    EXPECT_EQ(0, std::memcmp(arrived.Records().data(), all.data(), all.size() * sizeof(TFSData)));
    EXPECT_EQ(arrived.Announced(), all.size());
    EXPECT_FALSE(arrived.Incomplete());
    EXPECT_EQ(arrived.Index().StretchStarts(), whole.Index().StretchStarts());
    EXPECT_EQ(arrived.Index().Blocks().size(), whole.Index().Blocks().size());
    EXPECT_EQ(arrived.Stats().Groups().size(), whole.Stats().Groups().size());
}

// A download broken off: what arrived is a recording of its own, marked incomplete.
TEST(RecordingFeedTest, ACutShortDownloadKeepsWhatArrived) {
    const std::vector<TFSData> all = Ramp(1000);
    TRecordingFeed feed;
    feed.Announce(5000);
    for (const TFSData& s : all)
        feed.Take(s);
    TRecordingBuilder shown;
    EXPECT_EQ(feed.Collect(shown), 1000u);
    EXPECT_EQ(feed.Collect(shown), 0u);
    const TRecording kept = shown.Finish();
    EXPECT_TRUE(kept.Incomplete());
    EXPECT_EQ(kept.Announced(), 5000u);
    EXPECT_EQ(kept.Count(), 1000u);
}

} // namespace
