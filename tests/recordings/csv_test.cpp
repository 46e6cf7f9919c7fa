// The CSV export: the line format (fields, three decimals, CR LF), agreement with printf's
// "%5.3f" in the C locale, whole files (empty, replaced, no temporary left), a comma-decimal
// locale, and failures on opening and on writing that leave an existing file whole.

#include "Samples.h"

#include "platform/Exception.h"
#include "protocol/CsvWriter.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks the CSV export from a single line up to whole files on disk. This helper formats one
// record into a buffer of CsvLineMax characters and takes the returned length as the line's end;
// fixed texts and a large random comparison with snprintf establish that it is right. The file
// tests then use it, or literal lines, as the expected content. Each of them works in its own
// temporary folder and counts the folder's entries, which reveals a leftover temporary file. The
// failure tests change permissions, limits or the locale for the whole process or folder, and must
// restore them before the next step.
std::string Line(const TFSData& record) {
    char line[CsvLineMax];
    return std::string(line, FormatCsvLine(record, line));
}

// The bytes run from seconds up to the year, each holding two decimal digits as BCD, so 0x58 is 58
// seconds and 0x08 the year 2008. The last one, the hundredths, is a plain number: 7 prints as
// "07".
const TBcdTimeStamp NewYearsEve = {0x58, 0x59, 0x23, 0x31, 0x12, 0x08, 7};

struct TLineCase {
    const char* Name;
    TFSData Record;
    const char* Text;
};

class CsvLineTest : public testing::TestWithParam<TLineCase> {};

TEST_P(CsvLineTest, Format) {
    EXPECT_EQ(Line(GetParam().Record), GetParam().Text);
}

// The value comes last in the line though Sample takes it second. It is padded to five characters,
// which shows only for the short words such as "  inf" and " -nan". Time bytes print as two hex
// digits, so 0xFA that is no BCD appears as "fa", while hundredths print in decimal and grow to
// three digits from 100. "Largest" exercises the buffer's length: its value alone takes 44
// characters.
INSTANTIATE_TEST_SUITE_P(
    Lines, CsvLineTest,
    testing::Values(
        TLineCase{"Example", Sample(NewYearsEve, 1.234f, 2, 0, 0, 5),
                  "2008.12.31 23:59:58.07;2;0;0;5;1.234\r\n"},
        TLineCase{"OneAndAHalf", Sample(NewYearsEve, 1.5f),
                  "2008.12.31 23:59:58.07;0;0;0;0;1.500\r\n"},
        TLineCase{"Negative", Sample(NewYearsEve, -0.25f),
                  "2008.12.31 23:59:58.07;0;0;0;0;-0.250\r\n"},
        TLineCase{"Rounded", Sample(NewYearsEve, 123.4567f),
                  "2008.12.31 23:59:58.07;0;0;0;0;123.457\r\n"},
        TLineCase{"BitSetsAsNumbers", Sample(NewYearsEve, 0.0f, tsTIM | tsUSR, 0x81, 7, 255),
                  "2008.12.31 23:59:58.07;66;129;7;255;0.000\r\n"},
        TLineCase{"Infinity", Sample(NewYearsEve, std::numeric_limits<float>::infinity()),
                  "2008.12.31 23:59:58.07;0;0;0;0;  inf\r\n"},
        // Exact halves of a thousandth go to the even digit, as printf rounds them.
        TLineCase{"TieDown", Sample(NewYearsEve, 0.0625f),
                  "2008.12.31 23:59:58.07;0;0;0;0;0.062\r\n"},
        TLineCase{"TieUp", Sample(NewYearsEve, 0.1875f),
                  "2008.12.31 23:59:58.07;0;0;0;0;0.188\r\n"},
        TLineCase{"NegativeTie", Sample(NewYearsEve, -2.5625f),
                  "2008.12.31 23:59:58.07;0;0;0;0;-2.562\r\n"},
        TLineCase{"MinusZero", Sample(NewYearsEve, -0.0f),
                  "2008.12.31 23:59:58.07;0;0;0;0;-0.000\r\n"},
        TLineCase{"RoundsToMinusZero", Sample(NewYearsEve, -0.0004f),
                  "2008.12.31 23:59:58.07;0;0;0;0;-0.000\r\n"},
        TLineCase{"NaN", Sample(NewYearsEve, std::numeric_limits<float>::quiet_NaN()),
                  "2008.12.31 23:59:58.07;0;0;0;0;  nan\r\n"},
        TLineCase{"NegativeNaN", Sample(NewYearsEve, -std::numeric_limits<float>::quiet_NaN()),
                  "2008.12.31 23:59:58.07;0;0;0;0; -nan\r\n"},
        TLineCase{"MinusInfinity", Sample(NewYearsEve, -std::numeric_limits<float>::infinity()),
                  "2008.12.31 23:59:58.07;0;0;0;0; -inf\r\n"},
        TLineCase{"HundredthsFrom100",
                  Sample(TBcdTimeStamp{0x00, 0x00, 0x00, 0x01, 0x01, 0x26, 100}, 1.0f),
                  "2026.01.01 00:00:00.100;0;0;0;0;1.000\r\n"},
        TLineCase{"HundredthsAtMost",
                  Sample(TBcdTimeStamp{0x00, 0x00, 0x00, 0x01, 0x01, 0x26, 255}, 1.0f),
                  "2026.01.01 00:00:00.255;0;0;0;0;1.000\r\n"},
        TLineCase{"NotBcd", Sample(TBcdTimeStamp{0xFA, 0x9B, 0x0C, 0xE0, 0x1F, 0xAB, 5}, 10.0f),
                  "20ab.1f.e0 0c:9b:fa.05;0;0;0;0;10.000\r\n"},
        TLineCase{
            "Largest", Sample(NewYearsEve, -std::numeric_limits<float>::max()),
            "2008.12.31 23:59:58.07;0;0;0;0;-340282346638528859811704183484516925440.000\r\n"}),
    [](const testing::TestParamInfo<TLineCase>& testInfo) {
        return std::string(testInfo.param.Name);
    });

TEST(CsvLineTest, AnyValueIsWrittenAsPrintfWritesIt) {
    // The fixed seed makes each run use the same sequence, so a failure can be repeated.
    std::mt19937 random(5);
    std::uniform_int_distribution<uint32_t> bits;
    std::uniform_real_distribution<float> plain(-20000.0f, 20000.0f);
    for (int i = 0; i < 200000; ++i) {
        float value;
        // Odd rounds take any 32 bits as a float, which brings in NaNs, infinities and tiny or
        // huge numbers. Even rounds stay within 20000 either way, where random bits would seldom
        // fall.
        if (i % 2) {
            const uint32_t pattern = bits(random);
            // Copying the bytes keeps the exact pattern; a conversion from the integer would give
            // its numeric value instead.
            std::memcpy(&value, &pattern, sizeof value);
        } else {
            value = plain(random);
        }
        // Different shifts of the counter make the four byte fields change at different rates, so
        // two swapped columns would not go unnoticed.
        TFSData record =
            Sample(NewYearsEve, value, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                   static_cast<uint8_t>(i >> 3), static_cast<uint8_t>(i >> 5));
        // Any byte in every field of the time stamp, BCD or not, hundredths beyond 99 too.
        const uint32_t stamp = bits(random);
        record.Time = {static_cast<uint8_t>(stamp),       static_cast<uint8_t>(stamp >> 8),
                       static_cast<uint8_t>(stamp >> 16), static_cast<uint8_t>(stamp >> 24),
                       static_cast<uint8_t>(i >> 4),      static_cast<uint8_t>(i >> 12),
                       static_cast<uint8_t>(i % 256)};
        const TBcdTimeStamp& t = record.Time;
        char expected[256];
        // The time bytes go through %02x because a BCD byte's hex digits are its decimal digits;
        // the hundredths go through %02d. snprintf returns the length without the terminator,
        // which is what the comparison needs.
        const int n = std::snprintf(
            expected, sizeof expected, "20%02x.%02x.%02x %02x:%02x:%02x.%02d;%d;%d;%d;%d;%5.3f\r\n",
            t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, t.Hundredths, record.TriggerSource,
            record.ExtRising, record.ExtFalling, record.DigitalIn,
            static_cast<double>(record.AnalogIn));
        ASSERT_EQ(Line(record), std::string(expected, n)) << "bits of " << value;
    }
}

class TempFolder {
public:
    // mkdtemp writes the unique name over the six X's, so it needs a string of its own that may be
    // modified. Tests that run at the same time thus get separate folders.
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "varnik-csv-XXXXXX").string();
        Path = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // The overload with an error code reports a failed removal without throwing, as an
        // exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    std::string File(const char* name) const { return (Path / name).string(); }
    // Counts files directly in the folder, hidden ones included, so a temporary file left beside
    // the export raises the number.
    size_t Entries() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(Path),
                                                 std::filesystem::directory_iterator()));
    }
    std::filesystem::path Path;
};

std::string Read(const std::string& file) {
    // Binary mode keeps CR LF as written, so the comparisons are byte for byte.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::string& file, const std::string& bytes) {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the caller goes on.
    std::ofstream(file, std::ios::binary) << bytes;
}

// Value, time and trigger byte all depend on the position, so lost, repeated or swapped lines
// change the text. The trigger wraps round after 255.
std::vector<TFSData> Samples(size_t count) {
    std::vector<TFSData> records;
    for (size_t i = 0; i < count; ++i)
        records.push_back(
            Sample(StampAfterMidnight(static_cast<int64_t>(i)), i * 0.5f, static_cast<uint8_t>(i)));
    return records;
}

TEST(SaveToCsvTest, AnEmptyRecordingGivesAnEmptyFile) {
    TempFolder folder;
    const std::string file = folder.File("empty.csv");
    // No records is not an error: the file must still be created, with zero bytes.
    SaveToCsv({}, file);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    EXPECT_EQ(folder.Entries(), 1u);
}

TEST(SaveToCsvTest, WritesEveryLineInStoredOrderAndReplacesAnOldFile) {
    TempFolder folder;
    const std::string file = folder.File("data.csv");
    Write(file, std::string(100000, 'x')); // longer than the new content
    // The second record is earlier in the day than the first, so sorting by time would be caught.
    // The old file of 100000 bytes would leave a tail of x's if it were overwritten without being
    // cut.
    SaveToCsv({Sample(NewYearsEve, 1.5f, 2), Sample(StampAfterMidnight(0), -0.25f, 0, 0, 0, 255)},
              file);
    EXPECT_EQ(Read(file), "2008.12.31 23:59:58.07;2;0;0;0;1.500\r\n"
                          "2008.12.31 00:00:00.00;0;0;0;255;-0.250\r\n");
    EXPECT_EQ(folder.Entries(), 1u);
}

TEST(SaveToCsvTest, ALargeRecordingSpansManyWriteBlocks) {
    TempFolder folder;
    const std::string file = folder.File("large.csv");
    // Each line has at least 38 bytes, so the export comes to some 3.8 million or more, and lines
    // that straddle the edge of a block are bound to occur.
    const std::vector<TFSData> records = Samples(100000);
    SaveToCsv(records, file);
    std::string expected;
    for (const TFSData& record : records)
        expected += Line(record);
    EXPECT_EQ(Read(file), expected);
}

TEST(SaveToCsvTest, ACommaDecimalLocaleStillWritesPoints) {
    // Copied into a string at once, because a later setlocale call may overwrite the text behind
    // the returned pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* found = nullptr;
    // The first of these that is installed is used. A failed setlocale returns null and changes
    // nothing, so a skipped test leaves the locale as it found it.
    for (const char* name : {"de_DE.UTF-8", "cs_CZ.UTF-8", "de_DE", "cs_CZ", "cs_CZ.cp1250"})
        if (std::setlocale(LC_ALL, name)) {
            found = name;
            break;
        }
    if (!found)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    char probe[16];
    // Proves that the C library really writes a comma at this moment; without it the test would
    // also pass under a locale that uses a point.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    TempFolder folder;
    const std::string file = folder.File("locale.csv");
    SaveToCsv({Sample(NewYearsEve, 1.5f)}, file);
    // The locale is shared by the whole process, so it is put back before the results are checked.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_STREQ(probe, "1,5") << found;
    EXPECT_EQ(Read(file), "2008.12.31 23:59:58.07;0;0;0;0;1.500\r\n");
}

TEST(SaveToCsvTest, AFileThatCannotBeCreatedIsReportedAndNothingWritten) {
    TempFolder folder;
    // The folder "missing" does not exist, and the export must not create it: the entry count at
    // the end stays 0.
    const std::string file = folder.File("missing/data.csv");
    try {
        SaveToCsv(Samples(3), file);
        FAIL() << "no exception";
    } catch (const Exception& error) {
        // The message is in a single-byte Czech encoding, where \xF8 is the r with caron, not in
        // UTF-8. The escape ends there because the i that follows is no hex digit.
        EXPECT_EQ(error.Message, "Soubor nelze vytvo\xF8it");
    }
    EXPECT_EQ(folder.Entries(), 0u);
}

// The export behaves as opening the file for writing would: a read-only file is refused and stays
// as it was; a writable file in a folder that cannot be written is written all the same. Root
// ignores permissions, so this runs where the tests run as another user.
TEST(SaveToCsvTest, PermissionsDecideAsOpeningTheFileWould) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root ignores file permissions; the unprivileged run covers this";
    TempFolder folder;
    const std::string readOnly = folder.File("read-only.csv");
    Write(readOnly, "kept\r\n");
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    try {
        SaveToCsv(Samples(3), readOnly);
        // ADD_FAILURE lets the test go on, where FAIL would return, so the file's content is still
        // checked below.
        ADD_FAILURE() << "written";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message, "Soubor nelze vytvo\xF8it");
    }
    EXPECT_EQ(Read(readOnly), "kept\r\n");

    const std::string writable = folder.File("writable.csv");
    Write(writable, "an older and longer export\r\n");
    // Without write permission on the folder no new entry can be made in it, neither a temporary
    // file nor a rename. The existing file can then only be written in place.
    ASSERT_EQ(chmod(folder.Path.c_str(), 0555), 0);
    SaveToCsv({Sample(NewYearsEve, 1.5f)}, writable);
    const std::string written = Read(writable);
    EXPECT_THROW(SaveToCsv(Samples(1), folder.File("new.csv")), Exception);
    // Write permission has to return before the folder goes out of scope, or its destructor could
    // not delete the files. The results were taken beforehand and are compared afterwards.
    ASSERT_EQ(chmod(folder.Path.c_str(), 0755), 0);
    EXPECT_EQ(written, "2008.12.31 23:59:58.07;0;0;0;0;1.500\r\n");
    EXPECT_EQ(folder.Entries(), 2u);
}

// Writes beyond `bytes` fail with EFBIG, as on a full disk; SIGXFSZ is ignored meanwhile. Works
// for root, whom file permissions do not stop.
class TFileSizeLimit {
public:
    // The signal is ignored before the limit is set, as SIGXFSZ would by default kill the process
    // at the first write too far. Only the soft limit is lowered: the hard one is kept from Old,
    // so the destructor may raise the soft one again without privileges.
    explicit TFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &Old);
        OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = Old;
        limit.rlim_cur = bytes;
        Active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Undoes the constructor in reverse, so the signal is still ignored until the old limit is
    // back.
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &Old);
        std::signal(SIGXFSZ, OldHandler);
    }
    // Tells whether the limit took hold; the test asserts it, since without a limit the export
    // would simply succeed.
    bool Active = false;

private:
    rlimit Old{};
    void (*OldHandler)(int) = nullptr;
};

TEST(SaveToCsvTest, AFailedWriteIsReportedAndLeavesTheOldFileWhole) {
    TempFolder folder;
    const std::string file = folder.File("data.csv");
    const std::string old = "the previous export\r\n";
    Write(file, old);
    // Both sizes exceed the 2048 bytes allowed: even 100 lines of 38 bytes or more make 3800. The
    // small export fits in the buffer and meets the error only when it is flushed.
    for (const size_t count : {100u, 200000u}) { // fails at the close, and within the loop
        std::string message;
        {
            // The inner block ends the limit before the checks, so it does not hit the test
            // program's own output. The message is kept outside the block for the same reason.
            TFileSizeLimit limit(2048);
            ASSERT_TRUE(limit.Active);
            try {
                SaveToCsv(Samples(count), file);
            } catch (const Exception& error) {
                message = error.Message;
            }
        }
        EXPECT_EQ(message, std::string("Soubor nelze zapsat\n") + std::strerror(EFBIG)) << count;
        // The old content must survive a failure in the middle of writing, so the export may not
        // cut or overwrite the target before the new data is complete.
        EXPECT_EQ(Read(file), old) << count;
        EXPECT_EQ(folder.Entries(), 1u) << count; // the temporary file is gone
    }
}

} // namespace
