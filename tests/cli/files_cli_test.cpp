// varnik-cli's recording files against the simulator: download in every format, convert giving
// the bytes the program's "Uložit jako" gives (through the same library), verify's exit code and
// its reasons, and bad --format uses refused before anything is sent.

#include "CliRun.h"
#include "files/FileFormats.h"
#include "files/RecordingFile.h"

#include "platform/CancelToken.h"
#include "protocol/Progress.h"
#include "simulator/DemoCard.h"
#include "simulator/Simulator.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The writers' progress and cancel, where nothing watches or cancels.
TNullProgress NoProgress;
const TCancelToken NoCancel;
} // namespace

namespace fs = std::filesystem;

namespace {

std::string FileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class CliFiles : public testing::Test {
protected:
    void SetUp() override {
        Folder = FreshTestFolder("varnik-cli-files-");
        Sim = StartTracedSimulator(Folder);
        auto lock = Sim->Lock();
        Sim->Instrument().Card = BuildDemoCard();
    }
    void TearDown() override {
        Sim.reset();
        fs::remove_all(Folder);
    }
    TCliResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", Sim->SlavePath(), "--baud", "460800"});
        return RunCliProgram(args);
    }
    std::string File(const char* name) const { return (Folder / name).string(); }

    fs::path Folder;
    std::unique_ptr<TSimulator> Sim;
};

TEST_F(CliFiles, ARecordingFileConvertsToWhatTheProgramSavesInEveryFormat) {
    ASSERT_EQ(Run({"download", "0", "-o", File("direct.csv")}).Code, 0);
    const TCliResult kept = Run({"download", "0", "--format", "rec", "-o", File("kept.vrec")});
    ASSERT_EQ(kept.Code, 0) << kept.Err;

    TRecordingData recording;
    TNullProgress progress;
    TCancelToken cancel;
    ReadRecordingFile(File("kept.vrec"), progress, cancel, recording);
    EXPECT_EQ(recording.Info.CatalogIndex, 0);
    EXPECT_EQ(recording.Info.Caption.rfind("DataSet #0 (", 0), 0u) << recording.Info.Caption;
    EXPECT_EQ(recording.Info.Port, Sim->SlavePath());
    EXPECT_EQ(recording.Info.BaudRate, 460800);
    for (const TFileFormatInfo& format : FileFormats()) {
        const std::string cli = File((std::string("cli.") + format.Name).c_str());
        const std::string library = File((std::string("library.") + format.Name).c_str());
        const TCliResult converted =
            RunCliProgram({"convert", File("kept.vrec"), cli, "--format", format.Name});
        ASSERT_EQ(converted.Code, 0) << converted.Err;
        SaveRecordingAs(format.Format, recording, library, NoProgress, NoCancel);
        EXPECT_EQ(FileText(cli), FileText(library)) << format.Name;
    }
    // download → recording file → convert → CSV is the direct CSV, byte for byte.
    EXPECT_EQ(FileText(File("cli.csv")), FileText(File("direct.csv")));
    // CSV → convert → CSV as well; the extension chooses the format.
    ASSERT_EQ(RunCliProgram({"convert", File("direct.csv"), File("again.csv")}).Code, 0);
    EXPECT_EQ(FileText(File("again.csv")), FileText(File("direct.csv")));
}

TEST_F(CliFiles, VerifySaysWhetherTheFileIsIntactAndWhyNot) {
    ASSERT_EQ(Run({"download", "2", "--format", "rec", "-o", File("r.vrec")}).Code, 0);
    const TCliResult intact = RunCliProgram({"verify", File("r.vrec")});
    EXPECT_EQ(intact.Code, 0);
    EXPECT_NE(intact.Out.find(": intact, "), std::string::npos) << intact.Out;
    EXPECT_NE(intact.Out.find("  index:      2\n"), std::string::npos) << intact.Out;

    std::string bytes = FileText(File("r.vrec"));
    bytes[bytes.size() / 2] ^= 1;
    std::ofstream(File("flipped.vrec"), std::ios::binary) << bytes;
    const TCliResult flipped = RunCliProgram({"verify", File("flipped.vrec")});
    EXPECT_EQ(flipped.Code, 1);
    EXPECT_NE(flipped.Err.find("Kontrolní součet nesouhlasí"), std::string::npos) << flipped.Err;
    EXPECT_TRUE(flipped.Out.empty());

    std::ofstream(File("text.vrec"), std::ios::binary) << "hello\n";
    const TCliResult foreign = RunCliProgram({"verify", File("text.vrec")});
    EXPECT_EQ(foreign.Code, 1);
    EXPECT_NE(foreign.Err.find("Soubor má příponu .vrec, ale není záznam Varnik"),
              std::string::npos)
        << foreign.Err;
}

struct TRefusedCase {
    const char* Name;
    const char* File; // made in the test's folder; "" for the cases that make their own
    std::string Bytes;
    int VerifyCode, ConvertCode;
    const char* Said; // part of what verify and convert say (stdout with 3, else stderr)
};

class CliRefused : public CliFiles, public testing::WithParamInterface<TRefusedCase> {};

// verify and convert refuse what the program's "Otevřít" refuses, with the same words, and a CSV
// is whole but carries no checksum: exit 3.
TEST_P(CliRefused, VerifyAndConvertSayWhatTheFileIs) {
    const TRefusedCase& c = GetParam();
    std::string file = File(c.File);
    if (std::string(c.Name) == "Fifo")
        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    else if (std::string(c.Name) == "LinkToZero")
        ASSERT_EQ(symlink("/dev/zero", file.c_str()), 0);
    else if (std::string(c.Name) == "Folder")
        fs::create_directories(file);
    else if (std::string(c.Name) == "Device")
        file = "/dev/zero";
    else
        std::ofstream(file, std::ios::binary) << c.Bytes;
    const TCliResult verify = RunCliProgram({"verify", file});
    EXPECT_EQ(verify.Code, c.VerifyCode) << verify.Err;
    const std::string& said = c.VerifyCode == 3 ? verify.Out : verify.Err;
    EXPECT_NE(said.find(c.Said), std::string::npos) << said;
    const TCliResult convert = RunCliProgram({"convert", file, File("out.vcd")});
    EXPECT_EQ(convert.Code, c.ConvertCode) << convert.Err;
    if (c.ConvertCode != 0) {
        EXPECT_NE(convert.Err.find(c.Said), std::string::npos) << convert.Err;
        EXPECT_FALSE(fs::exists(File("out.vcd")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliRefused,
    testing::Values(
        TRefusedCase{"EmptyRecording", "empty.vrec", "", 1, 1, "Soubor je prázdný (0 B)"},
        TRefusedCase{"EmptyCsv", "empty.csv", "", 1, 1, "Soubor je prázdný (0 B)"},
        TRefusedCase{"CsvNamedRecording", "renamed.vrec",
                     "2008.12.31 23:59:58.07;2;0;0;0;1.500\r\n", 1, 1,
                     "Soubor má příponu .vrec, ale není záznam Varnik"},
        TRefusedCase{"Workbook", "book.xlsx", std::string("PK\x03\x04", 4) + "rest", 1, 1,
                     "Soubor je sešit Excelu (XLSX); takové soubory program neotvírá.\nOtevřít "
                     "lze záznam Varnik (*.vrec) a CSV, které program ukládá (*.csv)."},
        TRefusedCase{"Csv", "lines.csv", "2008.12.31 23:59:58.07;2;0;0;0;1.500\r\n", 3, 0,
                     "a CSV carries no checksum"},
        TRefusedCase{"Fifo", "fifo.vrec", "", 1, 1, "/fifo.vrec\nnení obyčejný soubor"},
        TRefusedCase{"LinkToZero", "zero.vrec", "", 1, 1, "/zero.vrec\nnení obyčejný soubor"},
        TRefusedCase{"Device", "", "", 1, 1, "/dev/zero\nnení obyčejný soubor"},
        TRefusedCase{"Folder", "folder.csv", "", 1, 1, "/folder.csv\nnení obyčejný soubor"}),
    [](const testing::TestParamInfo<TRefusedCase>& param) { return param.param.Name; });

// Sizes from outside: a sparse recording file claiming 2^28 samples under a 4 GB address limit is
// refused with the figures; nothing of std::bad_alloc reaches the terminal.
TEST_F(CliFiles, AHugeClaimedCountIsRefusedUnderAnAddressLimit) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer's shadow memory needs the address space the limit takes away";
#endif
    TRecordingData empty;
    SaveRecordingAs(TFileFormat::Recording, empty, File("huge.vrec"), NoProgress, NoCancel);
    std::string head = FileText(File("huge.vrec"));
    head.resize(head.size() - 40);
    const uint64_t count = 1ull << 28;
    for (int i = 0; i < 8; ++i)
        head.push_back(static_cast<char>(count >> (8 * i)));
    std::ofstream(File("huge.vrec"), std::ios::binary | std::ios::trunc) << head;
    fs::resize_file(File("huge.vrec"), head.size() + count * sizeof(TFSData) + 32);
    for (const std::string& args :
         {std::string("verify \"$1\""), std::string("convert \"$1\" \"$2\"")}) {
        const TCliResult result =
            RunCliProgram({"-c", "ulimit -v 4194304; exec \"$0\" " + args, CliProgramPath(),
                           File("huge.vrec"), File("out.csv")},
                          false, "/bin/sh");
        EXPECT_EQ(result.Code, 1) << result.Err;
        EXPECT_NE(result.Err.find("Soubor je příliš velký: 268435456 vzorků, 4,3 GB"),
                  std::string::npos)
            << result.Err;
        EXPECT_EQ(result.Err.find("bad_alloc"), std::string::npos) << result.Err;
    }
}

TEST_F(CliFiles, AllTakesTheFormatAndNamesTheFilesWithItsExtension) {
    const TCliResult all = Run({"download", "--all", File("all"), "--format", "xlsx", "-q"});
    ASSERT_EQ(all.Code, 0) << all.Err;
    size_t workbooks = 0;
    for (const auto& entry : fs::directory_iterator(Folder / "all"))
        workbooks += entry.path().extension() == ".xlsx";
    EXPECT_EQ(workbooks, BuildDemoCard().size());
}

struct TBadCase {
    const char* Name;
    std::vector<std::string> Args;
};

class CliBadFormat : public CliFiles, public testing::WithParamInterface<TBadCase> {};

TEST_P(CliBadFormat, IsAUsageErrorAndSendsNothing) {
    const TCliResult result = Run(GetParam().Args);
    EXPECT_EQ(result.Code, 2) << result.Err;
    EXPECT_EQ(TracedReceived((Folder / "trace").string()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadFormat,
    testing::Values(TBadCase{"UnknownFormat", {"download", "0", "--format", "pdf", "-o", "x"}},
                    TBadCase{"BinaryToStdout", {"download", "0", "--format", "xlsx"}},
                    TBadCase{"FormatOnCatalog", {"catalog", "--format", "csv"}},
                    TBadCase{"ConvertWithoutAKnownExtension", {"convert", "a.csv", "b.txt"}},
                    TBadCase{"VerifyWithoutAFile", {"verify"}}),
    [](const testing::TestParamInfo<TBadCase>& param) { return param.param.Name; });

} // namespace
