// varnik-cli sync and archive run as an operator runs them, against the simulator: a bare sync
// with the archive named in the INI file, a second sync that only reads the catalog, an erase
// refused while a damaged file cannot be put right, the export against a plain download, and the
// exit statuses.

#include "CliRun.h"

#include "simulator/Simulator.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Recordings that can be told apart by their seed and are the same on every run. With seed 2,
// sample 8 has DigitalIn 10, 8 seconds and AnalogIn 3.0. DigitalIn wraps at 256; the steps of 1/8
// are exact in a float, so no rounding enters the comparisons.
std::vector<TFSData> Samples(int seed, int count) {
    std::vector<TFSData> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        TFSData& s = samples[static_cast<size_t>(i)];
        s = TFSData{};
        s.TriggerSource = 0x02;
        s.DigitalIn = static_cast<uint8_t>(seed + i);
        s.Time = {static_cast<uint8_t>(i % 10), 0x30, 0x12, 0x15, 0x06, 0x26,
                  static_cast<uint8_t>(i % 100)};
        s.AnalogIn = static_cast<float>(seed) + static_cast<float>(i) / 8;
    }
    return samples;
}

// A file that cannot be opened reads as an empty string, so check the exit code of the run that
// wrote it first.
std::string FileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class ArchiveCli : public testing::Test {
protected:
    // Three recordings of 200, 3000 and 0 samples; the counts of 3 in the tests rest on this. The
    // INI can be written only after the simulator has started, since it holds the simulator's port
    // path.
    void SetUp() override {
        Folder = FreshTestFolder("varnik-archive-cli-");
        Sim = StartTracedSimulator(Folder);
        {
            auto lock = Sim->Lock();
            Sim->Instrument().Card = {{TInstrument::DefaultTrigger(), Samples(1, 200)},
                                      {TInstrument::DefaultTrigger(), Samples(2, 3000)},
                                      {TInstrument::DefaultTrigger(), {}}};
        }
        Ini = Folder / "varnik.ini";
        std::ofstream(Ini) << "[Port]\nName=" << Sim->SlavePath()
                           << "\n[Archive]\nFolder=" << (Folder / "archive").string() << "\n";
    }
    // The simulator goes first, because its trace file lies in the folder that is removed next.
    void TearDown() override {
        Sim.reset();
        fs::remove_all(Folder);
    }
    // Passes nothing but the INI file, so both the port and the archive folder have to come from
    // it.
    TCliResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--ini", Ini.string()});
        return RunCliProgram(args);
    }
    size_t CardSize() {
        auto lock = Sim->Lock();
        return Sim->Instrument().Card.size();
    }
    // The extension keeps index.sqlite out. The order is whatever the directory gives, so callers
    // may use the count or search the names, but not rely on positions.
    std::vector<std::string> HashFiles() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Folder / "archive"))
            if (entry.path().extension() == ".vrec")
                names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path Folder, Ini;
    std::unique_ptr<TSimulator> Sim;
};

TEST_F(ArchiveCli, aBareSyncTakesTheArchiveFromTheIniAndFetchesOnlyWhatIsNew) {
    const TCliResult first = Run({"sync"});
    ASSERT_EQ(first.Code, 0) << first.Err;
    EXPECT_EQ(HashFiles().size(), 3u);
    EXPECT_TRUE(fs::exists(Folder / "archive" / "index.sqlite"));
    // One line per catalog entry on standard output, one per new recording on standard error.
    EXPECT_EQ(std::count(first.Out.begin(), first.Out.end(), '\n'), 4) << first.Out;
    EXPECT_EQ(std::count(first.Err.begin(), first.Err.end(), '\n'), 3) << first.Err;

    // Forgets the first run's lines, so that the comparison below covers the second run alone.
    Sim->ClearReceivedLines();
    const TCliResult second = Run({"sync", "--json"});
    ASSERT_EQ(second.Code, 0) << second.Err;
    EXPECT_EQ(Sim->ReceivedLines(), std::vector<std::string>{":DATA:CAT?"});
    EXPECT_NE(second.Out.find("\"State\":\"held\""), std::string::npos) << second.Out;
    EXPECT_EQ(second.Out.find("\"State\":\"new\""), std::string::npos) << second.Out;
    EXPECT_EQ(second.Err, "");
}

TEST_F(ArchiveCli, theCardStaysWhileAnArchivedFileIsDamaged) {
    ASSERT_EQ(Run({"sync"}).Code, 0);
    // The largest: the empty recording's file would be fetched again just as it was.
    fs::path victim;
    for (const std::string& name : HashFiles())
        if (victim.empty() || fs::file_size(Folder / "archive" / name) > fs::file_size(victim))
            victim = Folder / "archive" / name;
    {
        // Opening for both reading and writing keeps the contents: one byte changes and the file's
        // length stays the same, so the damage does not show in the size.
        std::fstream file(victim, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(60);
        file.put('\x01');
    }
    // Fetching it again cannot put it right: the card's samples are no longer those archived.
    {
        auto lock = Sim->Lock();
        int seed = 10;
        // Seeds 10 to 12 replace the earlier ones while every recording keeps its number of
        // samples, so only the contents differ from what was archived.
        for (TCardRecording& r : Sim->Instrument().Card)
            r.Samples = Samples(seed++, static_cast<int>(r.Samples.size()));
    }
    Sim->ClearReceivedLines();
    const TCliResult refused = Run({"sync", "--erase-after-verify"});
    EXPECT_EQ(refused.Code, 1);
    EXPECT_NE(refused.Err.find("not erased"), std::string::npos) << refused.Err;
    EXPECT_NE(refused.Err.find(victim.stem().string()), std::string::npos) << refused.Err;
    const std::vector<std::string> lines = Sim->ReceivedLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), ":DATA:CAT?");
    // The refusal has to come before the erase command is sent; an exit status of 1 alone would
    // not show that the card was left alone.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ":DATA:CLR"), 0);
    EXPECT_EQ(CardSize(), 3u);

    const TCliResult verify = Run({"archive", "verify"});
    EXPECT_EQ(verify.Code, 1);
    EXPECT_NE(verify.Out.find(victim.stem().string() + "\tdamaged"), std::string::npos)
        << verify.Out;

    // The same recording changes from damaged to missing, so verify still knows of it when its
    // file is gone.
    fs::remove(victim);
    const TCliResult missing = Run({"archive", "verify"});
    EXPECT_EQ(missing.Code, 1);
    EXPECT_NE(missing.Out.find(victim.stem().string() + "\tmissing"), std::string::npos)
        << missing.Out;
}

TEST_F(ArchiveCli, anEraseFollowsOnlyAVerifiedArchive) {
    const TCliResult erased = Run({"sync", "--erase-after-verify"});
    ASSERT_EQ(erased.Code, 0) << erased.Err;
    // The erase is the last line received, so no fetching is left to do after it. The list and the
    // verify below then work from the archive alone, as the card is empty.
    EXPECT_EQ(Sim->ReceivedLines().back(), ":DATA:CLR");
    EXPECT_EQ(CardSize(), 0u);
    const TCliResult listed = Run({"archive", "list"});
    EXPECT_EQ(std::count(listed.Out.begin(), listed.Out.end(), '\n'), 4) << listed.Out;
    EXPECT_EQ(Run({"archive", "verify"}).Code, 0);
}

TEST_F(ArchiveCli, anExportIsWhatADownloadWrites) {
    ASSERT_EQ(Run({"sync"}).Code, 0);
    ASSERT_EQ(Run({"download", "1", "-o", (Folder / "direct.csv").string()}).Code, 0);
    const TCliResult listed = Run({"archive", "--text", "#1 ", "--json"});
    ASSERT_EQ(listed.Code, 0) << listed.Err;
    const size_t at = listed.Out.find("\"Sha256\":\"");
    ASSERT_NE(at, std::string::npos) << listed.Out;
    // The key with its quotes and colon is 10 characters long, and a SHA-256 has 64 hex digits.
    // The export is then given only the first 12 of them, which checks that a shortened hash is
    // enough.
    const std::string sha = listed.Out.substr(at + 10, 64);
    const TCliResult exported =
        Run({"archive", "export", sha.substr(0, 12), "-o", (Folder / "out.csv").string()});
    ASSERT_EQ(exported.Code, 0) << exported.Err;
    EXPECT_EQ(FileText(Folder / "out.csv"), FileText(Folder / "direct.csv"));
    // A well-formed hash that matches nothing is a failed run with status 1, unlike the wrong
    // command lines below, which give 2.
    EXPECT_EQ(Run({"archive", "export", "0000000000", "-o", (Folder / "x.csv").string()}).Code, 1);
}

TEST_F(ArchiveCli, wrongCommandLinesSendNothing) {
    // Each case needs at least two words, because the failure message prints args[1].
    const std::vector<std::vector<std::string>> wrong = {
        {"sync", "--watch", "0"},
        {"sync", "--watch", "soon"},
        {"sync", "--text", "x"},
        {"archive", "verify", "--text", "x"},
        {"archive", "export"},
        {"archive", "export", "abcdef12"},
        {"archive", "list", "-o", "x.csv"},
        {"archive", "forget"},
    };
    for (const auto& args : wrong)
        EXPECT_EQ(Run(args).Code, 2) << args[0] << " " << args[1];
    const TCliResult noFolder = RunCliProgram(
        {"--port", Sim->SlavePath(), "--ini", (Folder / "none.ini").string(), "sync"});
    EXPECT_NE(noFolder.Code, 0);
    // The received lines are not cleared between the runs, so this covers every case above
    // together.
    EXPECT_TRUE(Sim->ReceivedLines().empty());
}

} // namespace
