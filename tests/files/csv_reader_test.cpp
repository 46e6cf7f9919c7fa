// Reading the program's CSV back: every line the export writes reads as a sample that writes the
// same line again, and any other line is refused with its number and nothing returned.

#include "files/CsvReader.h"

#include "platform/CancelToken.h"
#include "platform/Exception.h"
#include "platform/TempFolder.h"
#include "protocol/CsvWriter.h"
#include "protocol/Progress.h"
#include "recordings/Samples.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {

// Any exception the reader throws passes straight through, so a call here also asserts that the
// file is accepted.
std::vector<TFSData> ReadCsv(const std::string& file) {
    TNullProgress progress;
    TCancelToken cancel;
    std::vector<TFSData> records;
    ReadCsvFile(file, progress, cancel, records);
    return records;
}

// Joins the lines as the export would write them. FormatCsvLine returns the length it put in the
// buffer, so the text is appended by count and needs no terminator.
std::string CsvOf(const std::vector<TFSData>& records) {
    std::string text;
    for (const TFSData& r : records) {
        char line[CsvLineMax];
        text.append(line, FormatCsvLine(r, line));
    }
    return text;
}

// Whatever the export writes, the reader reads back to the same line: random samples with bad
// BCD stamps, three-digit hundredths, floats of every magnitude, infinities and NaN.
TEST(CsvReaderTest, EveryWrittenLineReadsBackToTheSameLine) {
    // The fixed seed repeats the same bytes on each run, so a failing record can be found again.
    std::mt19937 random(11);
    std::vector<TFSData> records(200000);
    std::uniform_real_distribution<float> analog(-20.0f, 20.0f);
    for (size_t i = 0; i < records.size(); ++i) {
        TFSData& r = records[i];
        // Fills the whole record byte by byte, stamp included, so nibbles above 9 and hundredths
        // up to 255 turn up as well as ordinary values.
        for (size_t b = 0; b < sizeof r; ++b)
            reinterpret_cast<uint8_t*>(&r)[b] = static_cast<uint8_t>(random());
        r.Reserved = 0; // the CSV does not hold it
        // Each kind of analog value gets a quarter of the records; the random bytes set above stay
        // in the other fields.
        switch (i % 4) {
        case 0:
            r.AnalogIn = analog(random);
            // These carry more digits than the three decimals of a line, so the float read back
            // may differ from the one written while its line must not.
            break;
        case 1: // any bit pattern: huge, tiny, inf and NaN among them
            break;
        case 2:
            // The rounding leaves the float nearest to a number with three decimals, which the
            // line holds in full. Record 2 falls here (2 % 4 is 2), which is why the end of the
            // test can demand its exact value.
            r.AnalogIn = std::round(analog(random) * 1000.0f) / 1000.0f;
            break;
        default:
            r.AnalogIn = static_cast<float>(i) * 1e-3f;
        }
    }
    TTempFolder folder;
    const std::string file = folder.File("all.csv");
    const std::string text = CsvOf(records);
    TTempFolder::Write(file, text);
    const std::vector<TFSData> read = ReadCsv(file);
    ASSERT_EQ(read.size(), records.size());
    // Lines are compared, not records: NaN never equals itself, and the digits past the third
    // decimal are lost on the first writing.
    EXPECT_EQ(CsvOf(read), text);
    // Values that the file holds exactly come back exactly.
    EXPECT_EQ(ReadCsv(file)[2].AnalogIn, records[2].AnalogIn);
}

TEST(CsvReaderTest, FieldsReadAsTheTableShowsThem) {
    TTempFolder folder;
    const std::string file = folder.File("one.csv");
    TTempFolder::Write(file, "2008.12.31 23:59:58.07;66;129;7;255;-1.234\r\n");
    const std::vector<TFSData> read = ReadCsv(file);
    ASSERT_EQ(read.size(), 1u);
    // Seconds come first and the year last, two decimal digits to a byte (58 is 0x58), followed by
    // the hundredths as a plain number.
    const TBcdTimeStamp expected = {0x58, 0x59, 0x23, 0x31, 0x12, 0x08, 7};
    EXPECT_EQ(std::memcmp(&read[0].Time, &expected, sizeof expected), 0);
    // The four byte fields hold different values, so two swapped columns would show, and 129 and
    // 255 would expose a signed byte.
    EXPECT_EQ(read[0].TriggerSource, 66);
    EXPECT_EQ(read[0].ExtRising, 129);
    EXPECT_EQ(read[0].ExtFalling, 7);
    EXPECT_EQ(read[0].DigitalIn, 255);
    // Exact equality is meant: the parser has to arrive at the same nearest float as the compiler
    // does for this literal.
    EXPECT_EQ(read[0].AnalogIn, -1.234f);
}

// BadLine decides which half of the test runs. Count is compared only when BadLine is 0, so the
// refused cases just carry a 0 there. Lines are numbered from 1.
struct TFileCase {
    const char* Name;
    const char* Text;
    size_t Count; // samples read, or
    int BadLine;  // the line refused (0: none)
};

class CsvFileTest : public testing::TestWithParam<TFileCase> {};

TEST_P(CsvFileTest, ReadsOrRefusesTheLine) {
    TTempFolder folder;
    const std::string file = folder.File("f.csv");
    TTempFolder::Write(file, GetParam().Text);
    TNullProgress progress;
    TCancelToken cancel;
    // Starts with three stale samples, so a reader that appended to the vector, or left it alone
    // on a refusal, would fail here.
    std::vector<TFSData> records(3);
    if (GetParam().BadLine == 0) {
        ReadCsvFile(file, progress, cancel, records);
        EXPECT_EQ(records.size(), GetParam().Count);
        return;
    }
    try {
        ReadCsvFile(file, progress, cancel, records);
        FAIL() << "read";
    } catch (const Exception& error) {
        // The message is in Windows-1250. The literal is split after \xE1 because a hex escape
        // takes in every hex digit that follows, and the "de" of "dek" would become part of it.
        EXPECT_EQ(error.Message, "\xD8\xE1"
                                 "dek " +
                                     std::to_string(GetParam().BadLine) +
                                     " nen\xED \xF8\xE1"
                                     "dek CSV programu Varnik");
    }
    // Good lines before the bad one are dropped too: CutShort has two of them and still returns
    // nothing.
    EXPECT_TRUE(records.empty());
}

// A macro, so that the compiler can join it with the neighbouring literals; it has no line end,
// and each case adds its own.
#define OK_LINE "2008.12.31 23:59:58.07;2;0;0;5;1.234"
// The refused near-misses are lines the export would not write: 02 would come back as 2, and 20AA
// as 20aa, the form BadBcdAsWritten accepts. A blank line is counted and refused like any other,
// so BlankLine fails at 2.
INSTANTIATE_TEST_SUITE_P(
    Files, CsvFileTest,
    testing::Values(
        TFileCase{"Empty", "", 0, 0}, TFileCase{"CrLf", OK_LINE "\r\n" OK_LINE "\r\n", 2, 0},
        TFileCase{"LfOnly", OK_LINE "\n" OK_LINE "\n", 2, 0},
        TFileCase{"LastLineWithoutEnd", OK_LINE "\r\n" OK_LINE, 2, 0},
        TFileCase{"Infinity", "2008.12.31 23:59:58.07;0;0;0;0;  inf\r\n", 1, 0},
        TFileCase{"BadBcdAsWritten", "20aa.1a.31 23:59:58.100;0;0;0;0;0.000\r\n", 1, 0},
        TFileCase{"TwoDecimals", OK_LINE "\r\n2008.12.31 23:59:58.07;2;0;0;5;1.23\r\n", 0, 2},
        TFileCase{"DecimalComma", "2008.12.31 23:59:58.07;2;0;0;5;1,234\r\n", 0, 1},
        TFileCase{"LeadingZero", "2008.12.31 23:59:58.07;02;0;0;5;1.234\r\n", 0, 1},
        TFileCase{"ByteTooLarge", "2008.12.31 23:59:58.07;256;0;0;5;1.234\r\n", 0, 1},
        TFileCase{"UpperCaseHex", "20AA.12.31 23:59:58.07;2;0;0;5;1.234\r\n", 0, 1},
        TFileCase{"MissingField", "2008.12.31 23:59:58.07;2;0;0;1.234\r\n", 0, 1},
        TFileCase{"ExtraField", OK_LINE ";9\r\n", 0, 1},
        TFileCase{"HeaderLine", "Time;Trigger;Ext Rising;Ext Falling;DIN;AIN\r\n" OK_LINE, 0, 1},
        TFileCase{"BlankLine", OK_LINE "\r\n\r\n" OK_LINE "\r\n", 0, 2},
        TFileCase{"CutShort", OK_LINE "\r\n" OK_LINE "\r\n2008.12.31 23:5", 0, 3},
        TFileCase{"Binary", "\x89PNG\r\n\x1A\n\0\0\0", 0, 1}),
    [](const testing::TestParamInfo<TFileCase>& param) { return param.param.Name; });

TEST(CsvReaderTest, AVeryLongLineIsRefusedWithoutReadingOnForEver) {
    TTempFolder folder;
    const std::string file = folder.File("long.csv");
    // One good line, then 10 << 20 = 10485760 digits with no separator and no line end.
    TTempFolder::Write(file, OK_LINE "\r\n" + std::string(10 << 20, '7'));
    TNullProgress progress;
    TCancelToken cancel;
    std::vector<TFSData> records;
    try {
        ReadCsvFile(file, progress, cancel, records);
        FAIL() << "read";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message.rfind("\xD8\xE1"
                                      "dek 2 ",
                                      0),
                  0u)
            << error.Message;
    }
}

TEST(CsvReaderTest, ACancelStopsTheReading) {
    TTempFolder folder;
    const std::string file = folder.File("c.csv");
    TTempFolder::Write(file, OK_LINE "\r\n");
    TNullProgress progress;
    TCancelToken cancel;
    // Cancelled before the call, so even a file of a single valid line has to end in ECancelled
    // with no sample handed over.
    cancel.Cancel();
    std::vector<TFSData> records;
    EXPECT_THROW(ReadCsvFile(file, progress, cancel, records), ECancelled);
    EXPECT_TRUE(records.empty());
}

} // namespace
