// TIniFile: reading and writing the port settings, blanks around keys and values, strict integers
// with defaults, a byte-order mark, files that are no settings file (a FIFO, a device, a huge
// file), and a write that keeps what it does not know and never leaves a broken file when it fails.

#include "FileFailures.h"
#include "TempFolder.h"

#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/IniLocation.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// File text as this system writes it: `text` with each LF replaced by the system's line end.
std::string SystemLines(std::string text) {
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos;) {
        text.replace(at, 1, IniLineEnd());
        at += std::char_traits<char>::length(IniLineEnd());
    }
    return text;
}

// Runs the settings store both against real files in a folder of its own and purely in memory.
// Constructing the store loads the path, reads answer from the loaded text, writes change only
// that text, and UpdateFile puts it on disk. SetText and Text bypass the disk, so tests built on
// them can pass a file name that is never used. The failure tests check three things together: an
// exception, the old bytes still in place, and no extra file beside them.
class IniFileTest : public testing::Test {
protected:
    TTempFolder Folder;
    std::string Path = Folder.File("varnik.ini");
};

TEST_F(IniFileTest, MissingFileGivesDefaultsAndIsCreatedOnUpdate) {
    TIniFile ini(Path);
    EXPECT_FALSE(ini.Unreadable());
    EXPECT_EQ(ini.ReadString("Port", "Name", "COM1"), "COM1");
    EXPECT_EQ(ini.ReadInteger("Port", "Baudrate", 460800), 460800);
    ini.WriteString("Port", "Name", "COM1");
    ini.WriteInteger("Port", "Baudrate", 460800);
    ini.UpdateFile();
    EXPECT_EQ(TTempFolder::Read(Path), SystemLines("[Port]\nName=COM1\nBaudrate=460800\n"));
    EXPECT_EQ(Folder.Names(), std::vector<std::string>{"varnik.ini"});
}

TEST_F(IniFileTest, WhatItDoesNotKnowSurvivesAWrite) {
    TTempFolder::Write(Path, "; written by hand\r\n"
                             "[Port]\r\n"
                             "Name=COM7\r\n"
                             "Baudrate=fast\r\n"
                             "Parity=none\r\n"
                             "\r\n"
                             "[Operator]\r\n"
                             "Name = Jan Nov\xE1k \r\n"
                             "# a comment\r\n"
                             "just some text\r\n"
                             "Shift=2");
    TIniFile ini(Path);
    EXPECT_EQ(ini.ReadString("Port", "Name", "COM1"), "COM7");
    EXPECT_EQ(ini.ReadInteger("Port", "Baudrate", 460800), 460800);
    ini.WriteString("Port", "Name", "/dev/ttyUSB0");
    ini.WriteInteger("Port", "Baudrate", 115200);
    ini.WriteInteger("Port", "Retries", 3);
    ini.UpdateFile();

    EXPECT_EQ(TTempFolder::Read(Path), SystemLines("; written by hand\n"
                                                   "[Port]\n"
                                                   "Name=/dev/ttyUSB0\n"
                                                   "Baudrate=115200\n"
                                                   "Parity=none\n"
                                                   "Retries=3\n"
                                                   "\n"
                                                   "[Operator]\n"
                                                   "Name = Jan Nov\xE1k \n"
                                                   "# a comment\n"
                                                   "just some text\n"
                                                   "Shift=2\n"));
    TIniFile again(Path);
    EXPECT_EQ(again.ReadString("Port", "Name", ""), "/dev/ttyUSB0");
    EXPECT_EQ(again.ReadInteger("Port", "Baudrate", 0), 115200);
    EXPECT_EQ(again.ReadString("Operator", "Name", ""), "Jan Nov\xE1k");
    EXPECT_EQ(again.ReadInteger("Operator", "Shift", 0), 2);
}

// Windows INI text ends its lines with CR LF, the rest of the world's with LF; either reads back.
TEST_F(IniFileTest, TheFileEndsItsLinesTheSystemsWay) {
#ifdef _WIN32
    EXPECT_STREQ(IniLineEnd(), "\r\n");
#else
    EXPECT_STREQ(IniLineEnd(), "\n");
#endif
    TTempFolder::Write(Path, "[Port]\nName=COM2\n");
    TIniFile ini(Path);
    ini.WriteInteger("Port", "Baudrate", 9600);
    ini.UpdateFile();
    EXPECT_EQ(TTempFolder::Read(Path), SystemLines("[Port]\nName=COM2\nBaudrate=9600\n"));
    EXPECT_EQ(ini.Text("\r\n"), "[Port]\r\nName=COM2\r\nBaudrate=9600\r\n");
    TIniFile again(Path);
    EXPECT_EQ(again.ReadString("Port", "Name", ""), "COM2");
    EXPECT_EQ(again.ReadInteger("Port", "Baudrate", 0), 9600);
}

TEST_F(IniFileTest, NamesIgnoreCaseAndLinesStayAsWritten) {
    TIniFile ini(Path);
    ini.SetText("[port]\nNAME=com2\n  Baudrate  =9600\nEmpty=\n[Other]\nName=x\n");
    EXPECT_EQ(ini.ReadString("Port", "Name", ""), "com2");
    EXPECT_EQ(ini.ReadString("PORT", "name", ""), "com2");
    EXPECT_EQ(ini.ReadInteger("Port", "Baudrate", 0), 9600);
    EXPECT_EQ(ini.ReadString("Port", "Empty", "default"), "");
    EXPECT_EQ(ini.ReadString("Port", "Missing", "default"), "default");
    EXPECT_EQ(ini.ReadString("Missing", "Name", "default"), "default");
    ini.WriteString("PORT", "name", "COM3");
    EXPECT_EQ(ini.ReadString("Port", "Name", ""), "COM3");
    EXPECT_EQ(ini.ReadString("Other", "Name", ""), "x");
    EXPECT_EQ(ini.Text(), "[port]\nNAME=COM3\n  Baudrate  =9600\nEmpty=\n[Other]\nName=x\n");
}

struct TIntegerCase {
    const char* Text;
    int Expected;
};

class IniIntegerTest : public testing::TestWithParam<TIntegerCase> {};

TEST_P(IniIntegerTest, NotAnIntegerGivesTheDefault) {
    TIniFile ini("unused.ini");
    ini.SetText(std::string("[Port]\nBaudrate=") + GetParam().Text + "\n");
    EXPECT_EQ(ini.ReadInteger("Port", "Baudrate", 460800), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Values, IniIntegerTest,
                         testing::Values(TIntegerCase{"115200", 115200}, TIntegerCase{"+7", 7},
                                         TIntegerCase{"-5", -5}, TIntegerCase{"fast", 460800},
                                         TIntegerCase{"", 460800}, TIntegerCase{" 9600", 9600},
                                         TIntegerCase{"9600 ", 9600},
                                         TIntegerCase{"\t9600\t", 9600},
                                         TIntegerCase{"96 00", 460800}, TIntegerCase{"1e3", 460800},
                                         TIntegerCase{"0x10", 460800},
                                         TIntegerCase{"99999999999", 460800}));

TEST_F(IniFileTest, TextsThatWouldChangeTheFilesStructureAreRefused) {
    TIniFile ini(Path);
    ini.WriteString("Port", "Name", "COM1");
    const std::string before = ini.Text();
    EXPECT_THROW(ini.WriteString("Port", "Name", "COM1\n[Evil]\nkey=1"), Exception);
    EXPECT_THROW(ini.WriteString("Port", "Name", "COM1\r"), Exception);
    EXPECT_THROW(ini.WriteString("Port", "Na=me", "x"), Exception);
    EXPECT_THROW(ini.WriteString("Port", "", "x"), Exception);
    EXPECT_THROW(ini.WriteString("Port", " Name", "x"), Exception);
    EXPECT_THROW(ini.WriteString("Port", ";Name", "x"), Exception);
    EXPECT_THROW(ini.WriteString("Port", "[Name", "x"), Exception);
    EXPECT_THROW(ini.WriteString("Po]rt", "Name", "x"), Exception);
    EXPECT_THROW(ini.WriteString("Port\n", "Name", "x"), Exception);
    EXPECT_EQ(ini.Text(), before);
    // A value may hold anything else, '=' and brackets included; blanks around it do not count.
    ini.WriteString("Port", "Name", " [a]=b;c ");
    TIniFile again("unused.ini");
    again.SetText(ini.Text());
    EXPECT_EQ(again.ReadString("Port", "Name", ""), "[a]=b;c");
}

TEST_F(IniFileTest, UnwritableFolderWritesTheFileInPlaceOrThrowsForANewOne) {
    TTempFolder::Write(Path, "[Port]\nName=COM4\nBaudrate=9600\n[Hand]\nx=1\n");
    TIniFile ini(Path);
    ini.WriteString("Port", "Name", "COM5");
    const std::string fresh = Folder.File("new.ini");
    TIniFile created(fresh);
    created.WriteString("Port", "Name", "COM6");
    TReadOnlyFolder readOnly(Folder.Path.string());
    if (!readOnly.Active())
        GTEST_SKIP() << "cannot make a folder read-only here";
    ini.UpdateFile();
    EXPECT_EQ(TTempFolder::Read(Path),
              SystemLines("[Port]\nName=COM5\nBaudrate=9600\n[Hand]\nx=1\n"));
    try {
        created.UpdateFile();
        ADD_FAILURE() << "written";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message.rfind("Cannot create file \"" + fresh + "\". ", 0), 0u) << e.Message;
    }
    EXPECT_EQ(Folder.Names(), std::vector<std::string>{"varnik.ini"});
}

// "Baudrate = 9600" is 9600 and "Name = COM3" is COM3, as Windows reads them.
TEST_F(IniFileTest, BlanksAroundKeysAndValuesDoNotCount) {
    TIniFile ini(Path);
    ini.SetText("[Port]\nName = COM3\n\tBaudrate\t=\t9600  \nEmpty =   \n");
    EXPECT_EQ(ini.ReadString("Port", "Name", ""), "COM3");
    EXPECT_EQ(ini.ReadInteger("Port", "Baudrate", 460800), 9600);
    EXPECT_EQ(ini.ReadString("Port", "Empty", "default"), "");
    // Writing a key replaces its value only; the line's own blanks stay, as do other lines.
    ini.WriteString("Port", "Name", "/dev/ttyUSB0");
    ini.WriteString("Port", "Empty", "x");
    EXPECT_EQ(ini.Text(), "[Port]\nName = /dev/ttyUSB0\n\tBaudrate\t=\t9600  \nEmpty =   x\n");
    EXPECT_EQ(ini.ReadString("Port", "Empty", ""), "x");
}

// Whether writing the port settings back would change the file: then, and only then, it must be
// written. Each case is the file (in the system's line ends unless CR LF is written out), the
// name and rate written, and whether the file then already holds what a write would give.
struct TUpToDateCase {
    const char* Name;
    std::string File; // empty: no file at all
    std::string PortName;
    int Rate;
    bool UpToDate;
};

void PrintTo(const TUpToDateCase& c, std::ostream* out) {
    *out << c.Name;
}

class IniUpToDateTest : public testing::TestWithParam<TUpToDateCase> {
protected:
    TTempFolder Folder;
    std::string Path = Folder.File("varnik.ini");
};

TEST_P(IniUpToDateTest, OnlyAChangeNeedsAWrite) {
    const TUpToDateCase& c = GetParam();
    if (!c.File.empty())
        TTempFolder::Write(Path, c.File);
    TIniFile ini(Path);
    ini.WriteString("Port", "Name", c.PortName);
    ini.WriteInteger("Port", "Baudrate", c.Rate);
    EXPECT_EQ(ini.UpToDate(), c.UpToDate);
    // Up to date means exactly that: the write would give the file's own bytes.
    if (ini.UpToDate()) {
        EXPECT_EQ(ini.Text(IniLineEnd()), TTempFolder::Read(Path));
    }
}

const std::string Usual = SystemLines("[Port]\nName=COM3\nBaudrate=9600\n");
const bool CrLfSystem = std::string(IniLineEnd()) == "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, IniUpToDateTest,
    testing::Values(
        TUpToDateCase{"NoFile", "", "COM3", 9600, false},
        TUpToDateCase{"SameSettings", Usual, "COM3", 9600, true},
        TUpToDateCase{"OtherName", Usual, "COM4", 9600, false},
        TUpToDateCase{"OtherRate", Usual, "COM3", 115200, false},
        TUpToDateCase{"KeyMissing", SystemLines("[Port]\nName=COM3\n"), "COM3", 9600, false},
        TUpToDateCase{"SectionMissing", SystemLines("[Hand]\nx=1\n"), "COM3", 9600, false},
        TUpToDateCase{"BlanksAroundValues", SystemLines("[Port]\nName = COM3\nBaudrate =\t9600 \n"),
                      "COM3", 9600, true},
        TUpToDateCase{"ByteOrderMark", "\xEF\xBB\xBF" + Usual, "COM3", 9600, true},
        TUpToDateCase{"NoLastLineEnd", Usual.substr(0, Usual.size() - 1), "COM3", 9600, false},
        // The other system's line ends are written as this system's.
        TUpToDateCase{"ForeignLineEnds",
                      CrLfSystem ? "[Port]\nName=COM3\nBaudrate=9600\n"
                                 : "[Port]\r\nName=COM3\r\nBaudrate=9600\r\n",
                      "COM3", 9600, false}),
    [](const testing::TestParamInfo<TUpToDateCase>& testInfo) { return testInfo.param.Name; });

TEST_F(IniFileTest, ATextSetIsNotUpToDate) {
    TTempFolder::Write(Path, Usual);
    TIniFile ini(Path);
    EXPECT_TRUE(ini.UpToDate());
    ini.SetText("[Port]\nName=COM3\nBaudrate=9600\n");
    EXPECT_FALSE(ini.UpToDate());
}

TEST_F(IniFileTest, ALeadingByteOrderMarkIsSkippedAndKept) {
    TTempFolder::Write(Path, "\xEF\xBB\xBF[Port]\r\nName=COM3\r\nBaudrate=9600\r\n");
    TIniFile ini(Path);
    EXPECT_EQ(ini.ReadString("Port", "Name", "COM1"), "COM3");
    EXPECT_EQ(ini.ReadInteger("Port", "Baudrate", 460800), 9600);
    ini.WriteString("Port", "Name", "COM4");
    ini.UpdateFile();
    // One [Port] section, not a second one appended.
    EXPECT_EQ(TTempFolder::Read(Path),
              SystemLines("\xEF\xBB\xBF[Port]\nName=COM4\nBaudrate=9600\n"));
}

TEST_F(IniFileTest, FullDiskThrowsAndLeavesTheOldFileWhole) {
    const std::string old = "[Port]\nName=COM4\nBaudrate=9600\n";
    TTempFolder::Write(Path, old);
    TIniFile ini(Path);
    // A value longer than the disk has room for.
    ini.WriteString("Hand", "Big", std::string(256 * 1024, 'x'));
    TFileSizeLimit limit(16 * 1024);
    if (!limit.Active())
        GTEST_SKIP() << "no file size limit here";
    try {
        ini.UpdateFile();
        ADD_FAILURE() << "written";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message.rfind("Cannot write file \"" + Path + "\". ", 0), 0u) << e.Message;
    }
    EXPECT_EQ(TTempFolder::Read(Path), old);
    EXPECT_EQ(Folder.Names(), std::vector<std::string>{"varnik.ini"});
}

TEST_F(IniFileTest, ExistingButUnreadableFileIsFlagged) {
    // A folder by the file's name exists but cannot be read as a file.
    std::filesystem::create_directory(Path);
    TIniFile ini(Path);
    EXPECT_TRUE(ini.Unreadable());
    EXPECT_EQ(ini.ReadString("Port", "Name", "COM1"), "COM1");
    EXPECT_THROW(ini.UpdateFile(), Exception);
    EXPECT_TRUE(std::filesystem::is_directory(Path));
}

#ifndef _WIN32

// Whatever stands in the file's place, the start neither blocks nor runs out of memory: anything
// but a regular file of a sane size is unreadable, so the defaults apply and it is left alone.
TEST_F(IniFileTest, WhatIsNoSettingsFileIsUnreadable) {
    using TProblem = TIniFile::TProblem;
    ASSERT_EQ(mkfifo(Path.c_str(), 0644), 0); // a FIFO nobody writes to
    const auto start = std::chrono::steady_clock::now();
    TIniFile fifo(Path);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(fifo.Problem(), TProblem::NotAFile);
    EXPECT_TRUE(fifo.Unreadable());
    std::filesystem::remove(Path);

    for (const char* device : {"/dev/zero", "/dev/urandom", "/dev/full"}) {
        std::filesystem::create_symlink(device, Path);
        TIniFile ini(Path);
        EXPECT_EQ(ini.Problem(), TProblem::NotAFile) << device;
        EXPECT_EQ(ini.ReadString("Port", "Name", "COM1"), "COM1");
        std::filesystem::remove(Path);
    }

    // The limit itself is read; one byte more is too large (a hole costs no disk).
    TTempFolder::Write(Path, "[Port]\nName=COM3\n");
    std::filesystem::resize_file(Path, TIniFile::MaxFileSize);
    TIniFile largest(Path);
    EXPECT_EQ(largest.Problem(), TProblem::None);
    EXPECT_EQ(largest.ReadString("Port", "Name", ""), "COM3");
    std::filesystem::resize_file(Path, TIniFile::MaxFileSize + 1);
    TIniFile tooLarge(Path);
    EXPECT_EQ(tooLarge.Problem(), TProblem::TooLarge);
    EXPECT_EQ(tooLarge.ReadString("Port", "Name", "COM1"), "COM1");
    EXPECT_EQ(std::filesystem::file_size(Path), TIniFile::MaxFileSize + 1);

    if (geteuid() != 0) { // root reads any file
        ASSERT_EQ(chmod(Path.c_str(), 0), 0);
        TIniFile forbidden(Path);
        EXPECT_EQ(forbidden.Problem(), TProblem::SystemError);
        EXPECT_EQ(forbidden.ProblemError(), EACCES);
    }
}

#endif

TEST_F(IniFileTest, LinesBeforeTheFirstSectionAndDuplicatesAreKept) {
    TIniFile ini(Path);
    ini.SetText("top=1\n\n[A]\nk=first\nk=second\n[A]\nk=third\n");
    // Keys before any section belong to none that can be asked for.
    EXPECT_EQ(ini.ReadString("", "top", "none"), "none");
    EXPECT_EQ(ini.ReadString("A", "k", ""), "first");
    ini.WriteString("A", "k", "new");
    // The write lands on the entry that reading finds, the first k of the first [A]. The later
    // duplicates keep their values and their places.
    EXPECT_EQ(ini.Text(), "top=1\n\n[A]\nk=new\nk=second\n[A]\nk=third\n");
}

} // namespace

class IniOddTextTest : public testing::TestWithParam<std::string> {};

// Whatever a hand-edited file holds, a store written once reads back into the same store, and
// the port keys written into it read back as written.
TEST_P(IniOddTextTest, WritingTwiceChangesNothing) {
    TIniFile ini("unused.ini");
    ini.SetText(GetParam());
    ini.WriteString("Port", "Name", "COM3");
    ini.WriteInteger("Port", "Baudrate", 115200);
    // The first pass may tidy the odd text, so the comparison is between this result and its own
    // re-reading, not with the input.
    const std::string once = ini.Text();
    TIniFile again("unused.ini");
    again.SetText(once);
    EXPECT_EQ(again.ReadString("Port", "Name", ""), "COM3");
    EXPECT_EQ(again.ReadInteger("Port", "Baudrate", 0), 115200);
    EXPECT_EQ(again.Text(), once);
}

// The text with NUL bytes gives its length, 9, because a string built from the bare literal would
// end at the first NUL and test nothing.
INSTANTIATE_TEST_SUITE_P(
    Texts, IniOddTextTest,
    testing::Values(std::string(""), std::string("\n\n"), std::string("x\r\r\n[Port]\r\r"),
                    std::string("[Port"), std::string("[Port]x]\nName\n"),
                    std::string("  [ Port ]  \n  Name  = a \n"), std::string("=v\n[Port]\n=w"),
                    std::string("[a=]b\n[Port]\n[x=1\n"), std::string("[]\n=\n[Port]\n;Name=1\n"),
                    std::string("[Port]\nName=a\r\nb\rc\n"), std::string("\0[Port]\0\n", 9),
                    std::string("[PORT]\nname=1\n[port]\nNAME=2\n")));
