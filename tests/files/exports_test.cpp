// The exports: "CSV pro Excel" and VCD byte for byte on small recordings, and every format
// through the safe writer's rules (refusal before writing, links followed, old file kept).

#include "files/Exports.h"
#include "files/FileFormats.h"

#include "platform/CancelToken.h"
#include "platform/Exception.h"
#include "platform/SystemError.h"
#include "platform/TempFolder.h"
#include "protocol/Progress.h"
#include "recordings/Samples.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>

namespace {
// The writers' progress and cancel, where nothing watches or cancels.
TNullProgress NoProgress;
const TCancelToken NoCancel;
} // namespace

namespace {

// Six samples that serve both byte-for-byte tests. Each one after the first adds a single
// difficulty: a repeat, a change in every field, a step back in time, a day byte of 0x1A that is
// not BCD, and a passing of midnight into the new year.
TRecordingData Small() {
    TRecordingData recording;
    recording.Info.Caption = "DataSet #3 (2008.12.31 23:59:58.07)";
    recording.Info.Downloaded = "2027-01-03T05:44:38";
    recording.Info.Program = "Varnik 1.0.0";
    recording.Records = {
        Sample(Stamp(2008, 12, 31, 23, 59, 58, 7), 1.234f, 2, 0, 0, 5),
        Sample(Stamp(2008, 12, 31, 23, 59, 58, 7), 1.234f, 2, 0, 0, 5), // no change
        Sample(Stamp(2008, 12, 31, 23, 59, 59, 50), -0.1f, 66, 129, 7, 0x85),
        Sample(Stamp(2008, 12, 31, 23, 59, 59, 0), 1e-5f, 0, 0, 0, 0x85),      // time goes back
        Sample({0x00, 0x00, 0x00, 0x1A, 0x01, 0x09, 0}, 10.0f, 0, 0, 0, 0x84), // not a time
        Sample(Stamp(2009, 1, 1, 0, 0, 1, 0), 10.0f, 0, 0, 0, 0x04),
    };
    return recording;
}

TEST(ExcelCsvTest, WritesWhatExcelReadsWithCommasAndDates) {
    TTempFolder folder;
    const std::string file = folder.File("x.csv");
    SaveExcelCsv(Small(), file, NoProgress, NoCancel);
    // Times and numbers take a decimal comma. The stamp that is no time keeps the dotted form with
    // its raw digits, 2009.01.1a, instead of a made-up date. Analog values use the fewest digits
    // that give the float back, hence -0,1 and 1e-05, and 0x85 appears as 133.
    EXPECT_EQ(TTempFolder::Read(file), "\xEF\xBB\xBFTime;Trigger;Ext Rising;Ext Falling;DIN;AIN\r\n"
                                       "2008-12-31 23:59:58,07;2;0;0;5;1,234\r\n"
                                       "2008-12-31 23:59:58,07;2;0;0;5;1,234\r\n"
                                       "2008-12-31 23:59:59,50;66;129;7;133;-0,1\r\n"
                                       "2008-12-31 23:59:59,00;0;0;0;133;1e-05\r\n"
                                       "2009.01.1a 00:00:00.00;0;0;0;132;10\r\n"
                                       "2009-01-01 00:00:01,00;0;0;0;4;10\r\n");
}

TEST(VcdTest, WritesTheStandardDumpWithTimeOnlyGoingForward) {
    TTempFolder folder;
    const std::string file = folder.File("x.vcd");
    SaveVcd(Small(), file, NoProgress, NoCancel);
    // Times count hundredths from the first sample: 59.50 - 58.07 gives #143, and 00:00:01.00
    // after midnight gives #293. The sample that steps back and the one without a time get no mark
    // of their own, so their changes fall under #143. Only changes are written: the repeat adds
    // nothing, 5 to 0x85 raises bit 7 as 1(, and 0x84 clears bit 0 as 0!. Analog values are
    // widened to double, so -0.1f shows its full digits. The closing #294 gives the last state one
    // unit of length.
    EXPECT_EQ(TTempFolder::Read(file), "$date 2027-01-03T05:44:38 $end\n"
                                       "$version Varnik 1.0.0 $end\n"
                                       "$comment DataSet #3 (2008.12.31 23:59:58.07) $end\n"
                                       "$timescale 10 ms $end\n"
                                       "$scope module varnik $end\n"
                                       "$var wire 1 ! DI0 $end\n$var wire 1 \" DI1 $end\n"
                                       "$var wire 1 # DI2 $end\n$var wire 1 $ DI3 $end\n"
                                       "$var wire 1 % DI4 $end\n$var wire 1 & DI5 $end\n"
                                       "$var wire 1 ' DI6 $end\n$var wire 1 ( DI7 $end\n"
                                       "$var real 64 ) AIN $end\n"
                                       "$upscope $end\n$enddefinitions $end\n"
                                       "#0\n$dumpvars\n1!\n0\"\n1#\n0$\n0%\n0&\n0'\n0(\n"
                                       "r1.2339999675750732 )\n$end\n"
                                       "#143\n1(\nr-0.10000000149011612 )\n"
                                       "r9.999999747378752e-06 )\n"
                                       "0!\nr10 )\n"
                                       "#293\n0(\n"
                                       "#294\n");
}

TEST(StampHundredthsTest, CountsFromTheMillenniumAndRefusesWhatIsNoTime) {
    // Not 0, so that a call which succeeds without setting the result cannot pass the first check.
    int64_t h = -1;
    ASSERT_TRUE(StampHundredths(Stamp(2000, 1, 1, 0, 0, 0, 0), h));
    EXPECT_EQ(h, 0);
    ASSERT_TRUE(StampHundredths(Stamp(2000, 1, 2, 0, 0, 1, 5), h));
    // One day is 8640000 hundredths, one second 100, and 5 more make 8640105.
    EXPECT_EQ(h, 8640105);
    // 2009 is not a leap year, so the day must be checked against its month and year, not just
    // against 31.
    EXPECT_FALSE(StampHundredths(Stamp(2009, 2, 29, 0, 0, 0, 0), h));
    // Hundredths end at 99; 100 fits the byte but is not carried into the seconds.
    EXPECT_FALSE(StampHundredths(Stamp(2009, 1, 1, 0, 0, 0, 100), h));
    // Only the seconds byte is wrong here: its low nibble A is no decimal digit.
    EXPECT_FALSE(StampHundredths({0x0A, 0, 0, 1, 1, 9, 0}, h));
}

class FormatFileTest : public testing::TestWithParam<TFileFormatInfo> {};

TEST_P(FormatFileTest, ATargetThatCannotBeCreatedIsRefusedAndNothingWritten) {
    TTempFolder folder;
    try {
        // The parent folder does not exist, so creating the target fails with ENOENT.
        SaveRecordingAs(GetParam().Format, Small(), folder.File("missing/f"), NoProgress, NoCancel);
        FAIL() << "written";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message, "Soubor nelze vytvo\xF8it\n" + folder.File("missing/f") + "\n" +
                                     SystemErrorText(ENOENT));
    }
    // The missing parent must not be created on the way either.
    EXPECT_TRUE(folder.Names().empty());
}

// Cancels its token once the bar has moved: a cancel in the middle of the samples.
class TCancelOnProgress : public TNullProgress {
public:
    // Keeps a reference, so the token has to outlive this object.
    explicit TCancelOnProgress(TCancelToken& token) : Token(token) {}
    void SetPosition(int position) override {
        // A report of position 0 does not cancel, which lets the writer get past its start.
        if (position > 0)
            Token.Cancel();
    }
    TCancelToken& Token;
};

// Points the system's temporary folder, where the workbook's scratch goes, elsewhere for a while.
class TTemporaryFolderAt {
public:
#ifdef _WIN32
    static constexpr const char* Variable = "TMP"; // what GetTempPath reads first
#else
    static constexpr const char* Variable = "TMPDIR";
#endif
    // Changes the environment of the whole process until the destructor runs, so two of these may
    // only be nested, not interleaved.
    explicit TTemporaryFolderAt(const std::string& folder) {
        const char* old = std::getenv(Variable);
        Had = old != nullptr;
        // Copied before Set, because changing the variable may invalidate the pointer getenv
        // returned.
        Old = old ? old : "";
        Set(folder.c_str());
    }
    ~TTemporaryFolderAt() {
        // A variable that was unset is removed again and not left empty; Had tells the two apart
        // where Old cannot.
        Set(Had ? Old.c_str() : nullptr);
    }

private:
    static void Set(const char* value) {
#ifdef _WIN32
        // Windows has no empty variables: _putenv_s with an empty string removes the variable, so
        // null and "" end the same here.
        _putenv_s(Variable, value ? value : "");
#else
        if (value)
            setenv(Variable, value, 1);
        else
            unsetenv(Variable);
#endif
    }
    bool Had = false;
    std::string Old;
};

TEST_P(FormatFileTest, ACancelLeavesTheOldFileAndNoTemporaryOrScratch) {
    TTempFolder folder, scratch;
    // Declared after the scratch folder and so destroyed before it: the variable points back to
    // its old place by the time the folder goes.
    const TTemporaryFolderAt moved(scratch.File(""));
    const std::string file = folder.File("old");
    TTempFolder::Write(file, "an older file");
    TRecordingData large;
    // Many samples, so that progress moves while rows are still to be written. The temporary from
    // Small() lives to the end of this statement, long enough for the copies.
    large.Records.assign(300000, Small().Records.front());
    // The first round cancels before the save starts, the second from inside it, through the
    // progress calls.
    for (const bool early : {true, false}) {
        TCancelToken token;
        TCancelOnProgress canceller(token);
        if (early)
            token.Cancel();
        EXPECT_THROW(SaveRecordingAs(GetParam().Format, large, file, canceller, token), ECancelled);
        // In the second round this shows that the cancel came from a position above 0.
        EXPECT_TRUE(token.Cancelled());
        EXPECT_EQ(TTempFolder::Read(file), "an older file") << early;
        // The old file alone may remain; a temporary left beside it would appear as a second name.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"old"}) << early;
        EXPECT_TRUE(scratch.Names().empty()) << early;
    }
}

TEST_P(FormatFileTest, ReplacesAnOldFileAndLeavesNoTemporary) {
    TTempFolder folder;
    const std::string file = folder.File("old");
    TTempFolder::Write(file, "an older file");
    SaveRecordingAs(GetParam().Format, Small(), file, NoProgress, NoCancel);
    // The old text has 13 bytes, so more than 100 means that it was replaced.
    EXPECT_GT(TTempFolder::Read(file).size(), 100u);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"old"});
}

// Runs over the program's own list, so a format added to FileFormats() is tested without a change
// here.
INSTANTIATE_TEST_SUITE_P(Formats, FormatFileTest, testing::ValuesIn(FileFormats()),
                         [](const testing::TestParamInfo<TFileFormatInfo>& param) {
                             // Google Test takes only letters, digits and underscores in a test
                             // name, and no duplicates, so each format's Name must keep to that.
                             return std::string(param.param.Name);
                         });

TEST(FileFormatTest, NamesAndExtensions) {
    TFileFormat format{};
    ASSERT_TRUE(FileFormatByName("excel", format));
    EXPECT_EQ(format, TFileFormat::ExcelCsv);
    // Names are matched with their case, whereas the extension below is found in capitals too.
    EXPECT_FALSE(FileFormatByName("CSV", format));
    ASSERT_TRUE(FileFormatByExtension("a/b.d/ZAZNAM.XLSX", format));
    EXPECT_EQ(format, TFileFormat::Xlsx);
    ASSERT_TRUE(FileFormatByExtension("x.csv", format));
    EXPECT_EQ(format, TFileFormat::Csv); // the program's own, not Excel's
    ASSERT_TRUE(FileFormatByExtension("x.vrec", format));
    EXPECT_EQ(format, TFileFormat::Recording);
    // The dot belongs to the folder, so it starts no extension.
    EXPECT_FALSE(FileFormatByExtension("a.d/noextension", format));
    // The order of the list matters: the program's own CSV stays first.
    EXPECT_EQ(FileFormats().front().Format, TFileFormat::Csv);
}

} // namespace
