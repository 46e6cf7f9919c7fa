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
    EXPECT_NE(foreign.Err.find("Řádek 1 není řádek CSV programu Varnik"), std::string::npos)
        << foreign.Err;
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
