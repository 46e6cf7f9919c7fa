// Other people's tools read the exports to the same values: openpyxl the workbook, sheet by sheet
// past Excel's row limit; pandas "CSV pro Excel" with decimal commas; GTKWave's vcd2fst the VCD.
// The comparison is tests/files/peers.py; a missing tool skips its case.

#include "files/Exports.h"

#include "platform/CancelToken.h"
#include "platform/TempFolder.h"
#include "protocol/Progress.h"
#include "recordings/Samples.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sys/wait.h>

namespace {
// The writers' progress and cancel, where nothing watches or cancels.
TNullProgress NoProgress;
const TCancelToken NoCancel;
} // namespace

namespace {

// Builds a repeatable recording from a fixed seed. The count must be at least 1, since single
// samples are overwritten by index after the loop.
TRecordingData Recording(size_t count) {
    TRecordingData recording;
    recording.Info.Caption = "DataSet #1";
    std::mt19937 random(5);
    std::uniform_real_distribution<float> analog(-1.0f, 11.0f);
    int64_t hundredths = 0;
    recording.Records.resize(count);
    for (size_t i = 0; i < count; ++i) {
        TFSData& r = recording.Records[i];
        // Time advances by 0 to 6 hundredths a sample, so equal stamps occur. At every 97th sample
        // the 9 taken off outweighs any advance and the step is -9 to -3.
        hundredths +=
            static_cast<int64_t>(random() % 7) - (i % 97 == 0 ? 9 : 0); // now and then back
        // The first sample is one of those that step back, so without this the count would start
        // below midnight.
        hundredths = std::max<int64_t>(hundredths, 0);
        // 8640000 hundredths make a day, so the argument stays within one.
        r.Time = StampAfterMidnight(hundredths % 8640000);
        r.TriggerSource = static_cast<uint8_t>(random());
        r.ExtRising = static_cast<uint8_t>(random());
        r.ExtFalling = static_cast<uint8_t>(random());
        // A new value is drawn for one sample in five and the rest repeat the one before, which
        // gives the VCD stretches without a change. Sample 0 draws its own, as it has none before
        // it.
        r.DigitalIn = i % 5 == 0 ? static_cast<uint8_t>(random())
                                 : recording.Records[i ? i - 1 : 0].DigitalIn;
        r.AnalogIn = i % 3 == 0 ? analog(random) : recording.Records[i ? i - 1 : 0].AnalogIn;
    }
    recording.Records[count / 2].Time = {0x00, 0x00, 0x00, 0x1A, 0x01, 0x09, 0}; // no time
    // The special values are set after the loop; inside it, the samples that repeat their
    // predecessor would have copied them on. With 20000 samples they land at 10000, 6666 and 5000.
    recording.Records[count / 3].AnalogIn = std::numeric_limits<float>::infinity();
    recording.Records[count / 4].AnalogIn = -std::numeric_limits<float>::quiet_NaN();
    return recording;
}

// Writes the values the script compares with, a sample to a line and tab-separated, and returns
// the file's path. A stamp that is no time becomes -1, which no valid stamp gives, as they count
// up from 0.
std::string Expected(const TRecordingData& recording, const TTempFolder& folder) {
    const std::string name = folder.File("expected.txt");
    FILE* file = std::fopen(name.c_str(), "w");
    for (const TFSData& r : recording.Records) {
        int64_t h = -1;
        if (!StampHundredths(r.Time, h))
            h = -1;
        // to_chars adds no terminator, so the last byte of the buffer is kept back for the zero.
        // Widening to double first spells out the float's exact neighbourhood: 1.234f becomes
        // 1.2339999675750732.
        char analog[64];
        *std::to_chars(analog, analog + 63, static_cast<double>(r.AnalogIn)).ptr = 0;
        std::fprintf(file, "%lld\t%d\t%d\t%d\t%d\t%s\n", static_cast<long long>(h), r.TriggerSource,
                     r.ExtRising, r.ExtFalling, r.DigitalIn, analog);
    }
    // Closing flushes the text, which has to be on disk before the script opens it.
    std::fclose(file);
    return name;
}

// ASSERT and GTEST_SKIP return only from this function, not from the test that called it, so the
// call belongs at the end of a test.
void Check(const char* mode, const std::string& file, const std::string& expected) {
    const std::string command = std::string(VARNIK_PYTHON) + " " + VARNIK_PEERS_SCRIPT + " " +
                                mode + " '" + file + "' '" + expected + "'";
    const int status = std::system(command.c_str());
    // The exit status has a meaning only if the shell ended normally, so this comes before it is
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    // The script exits with 77 when its tool is missing, which is kept apart from a failed
    // comparison.
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "the peer for " << mode << " is not installed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << command;
}

TEST(PeersTest, OpenpyxlReadsTheWorkbookSheetBySheetPastTheRowLimit) {
    TTempFolder folder;
    const TRecordingData recording =
        Recording(XlsxRowsPerSheet + 5); // two sheets, the second short
    const std::string file = folder.File("r.xlsx");
    SaveXlsx(recording, file, NoProgress, NoCancel);
    // Expected runs as an argument, so its file is complete before the command starts.
    Check("xlsx", file, Expected(recording, folder));
}

TEST(PeersTest, PandasReadsCsvForExcelWithDecimalCommas) {
    TTempFolder folder;
    const TRecordingData recording = Recording(20000);
    const std::string file = folder.File("r.csv");
    SaveExcelCsv(recording, file, NoProgress, NoCancel);
    Check("excel", file, Expected(recording, folder));
}

TEST(PeersTest, Vcd2fstConvertsTheDumpWithoutAComplaintAndItsValuesMatch) {
    TTempFolder folder;
    const TRecordingData recording = Recording(20000);
    const std::string file = folder.File("r.vcd");
    SaveVcd(recording, file, NoProgress, NoCancel);
    Check("vcd", file, Expected(recording, folder));
}

} // namespace
