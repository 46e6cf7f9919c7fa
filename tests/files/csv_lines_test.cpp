// The program's CSV saved through SaveRecordingAs, whose lines are formatted on two threads in
// runs, against SaveToCsv's single pass: the same bytes for every length around the runs' ends.

#include "files/FileFormats.h"

#include "platform/CancelToken.h"
#include "platform/TempFolder.h"
#include "protocol/CsvWriter.h"
#include "protocol/Progress.h"
#include "recordings/Samples.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<TFSData> Varied(size_t count) {
    std::vector<TFSData> records;
    records.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const int s = static_cast<int>(i % 86400);
        // Lines of different lengths, so that no run ends where a block does.
        records.push_back(Sample(Stamp(2009, 1 + static_cast<int>(i % 12), 1 + s % 28, s / 3600,
                                       s / 60 % 60, s % 60, static_cast<int>(i % 100)),
                                 static_cast<float>(i % 2 ? -1.0 * i / 7 : i * 13.0),
                                 static_cast<uint8_t>(i % 256), static_cast<uint8_t>(i % 3),
                                 static_cast<uint8_t>(i * 7 % 256), static_cast<uint8_t>(i / 3)));
    }
    return records;
}

class CsvLinesTest : public ::testing::TestWithParam<size_t> {};

TEST_P(CsvLinesTest, SavesTheBytesOfOnePass) {
    TTempFolder folder;
    const std::vector<TFSData> records = Varied(GetParam());
    SaveToCsv(records, folder.File("one.csv"));
    TNullProgress progress;
    const TCancelToken cancel;
    const TRecordingInfo info;
    SaveRecordingAs(TFileFormat::Csv, TRecordingRef(info, records), folder.File("runs.csv"),
                    progress, cancel);
    const std::string one = TTempFolder::Read(folder.File("one.csv"));
    const std::string runs = TTempFolder::Read(folder.File("runs.csv"));
    EXPECT_GE(one.size(), GetParam() * 30); // every row has its line
    EXPECT_EQ(runs.size(), one.size());
    EXPECT_TRUE(runs == one);
}

// Around one run (8192 rows), two, and several.
INSTANTIATE_TEST_SUITE_P(Lengths, CsvLinesTest,
                         ::testing::Values(0, 1, 8191, 8192, 8193, 16383, 16384, 16385, 24581,
                                           100003));

} // namespace
