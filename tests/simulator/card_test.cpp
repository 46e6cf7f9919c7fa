// The card kept in a file (round trip, refusal of damaged files, saving as recordings end and on
// stop), the demo card, and the symbolic link to the pseudo-terminal.
#include "SimTestUtil.h"
#include "support/SimPort.h"

#include "protocol/varnik.h"
#include "simulator/Card.h"
#include "simulator/DemoCard.h"
#include "simulator/Wire.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Scratch directory for one test: made on construction and removed with all its contents on
// destruction, also when an ASSERT leaves the test early. Copying it would make two owners remove
// the same directory, so tests hold it as a local.
class TempDir {
public:
    TempDir() {
        // A writable array, not a pointer to the literal, because mkdtemp overwrites the six X's
        // with the name it chose.
        char pattern[] = "/tmp/varnik-sim-test-XXXXXX";
        Path = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(Path); }
    std::string operator/(const std::string& name) const { return (Path / name).string(); }

private:
    fs::path Path;
};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, not as an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces earlier contents. The stream is a temporary, so it is flushed and closed at the end of
// the statement and the file can be read back right away.
void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// Settings are compared by their own operator, samples byte for byte, so even a change in the bits
// of a float counts as a difference. The sizes are compared first because memcmp reads the length
// of `a` from both sides. Empty sample lists skip it, as data() may then be null.
bool SameCard(const std::vector<TCardRecording>& a, const std::vector<TCardRecording>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].Settings != b[i].Settings || a[i].Samples.size() != b[i].Samples.size() ||
            (!a[i].Samples.empty() && std::memcmp(a[i].Samples.data(), b[i].Samples.data(),
                                                  a[i].Samples.size() * sizeof(TFSData)) != 0))
            return false;
    }
    return true;
}

TEST(CardFile, RoundTripKeepsEverySettingAndSample) {
    TempDir dir;
    const auto demo = BuildDemoCard();
    SaveCard(dir / "card", demo);
    EXPECT_TRUE(SameCard(LoadCard(dir / "card"), demo));
    // Saving an empty card over a full one must replace it: nothing of the demo recordings may
    // remain.
    SaveCard(dir / "card", {});
    EXPECT_TRUE(LoadCard(dir / "card").empty());
}

TEST(CardFile, DamagedFilesAreRefused) {
    TempDir dir;
    TTriggerSettings settings = TInstrument::DefaultTrigger();
    SaveCard(dir / "good", {MakeRecording(3, settings)});
    const std::string good = ReadFile(dir / "good");
    std::string badTimer = good;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Skips 10 bytes of magic, 2 of version, 4 of recording count and the first 5 of the settings,
    // which puts the timer at offset 21. A change to the file's layout has to be followed here and
    // in the cuts below.
    std::memcpy(badTimer.data() + 10 + 2 + 4 + 1 + 4, &nan, 4);
    std::string newer = good;
    newer[10] = 2;
    // Each case breaks one thing in a file that is otherwise good. The cut at 12 leaves magic and
    // version but no count, and the cut at 20 ends 4 bytes into the settings. The last case
    // overwrites bytes 12 to 15 with the count 0x7fffffff, low byte first, while the data still
    // holds one recording.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"magic", "VARNIKCARX" + good.substr(10)},
        {"version", newer},
        {"cut in the header", good.substr(0, 12)},
        {"cut in the settings", good.substr(0, 20)},
        {"cut in a sample", good.substr(0, good.size() - 5)},
        {"trailing bytes", good + "x"},
        {"timer not a number", badTimer},
        {"too many recordings", good.substr(0, 12) + "\xff\xff\xff\x7f" + good.substr(16)},
    };
    for (const auto& [name, data] : cases) {
        WriteFile(dir / "bad", data);
        // Caught by hand instead of with EXPECT_THROW, since the message is checked too. An
        // exception of another type escapes and fails the test.
        try {
            LoadCard(dir / "bad");
            ADD_FAILURE() << name << ": accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("not valid"), std::string::npos) << name;
        }
    }
    EXPECT_THROW(LoadCard(dir / "missing"), std::runtime_error);
}

TEST(CardFile, FailedSaveLeavesNoFileBehind) {
    TempDir dir;
    // The parent directories do not exist, and saving must not pass over that in silence.
    EXPECT_THROW(SaveCard(dir / "no/such/dir/card", {MakeRecording(1)}), std::runtime_error);
    SaveCard(dir / "card", {MakeRecording(2)});
    const std::string before = ReadFile(dir / "card");
    fs::create_directory(dir / "card.dir");
    // A directory in the way of the target: the save fails, the old file stays whole.
    EXPECT_THROW(SaveCard(dir / "card.dir", {MakeRecording(5)}), std::runtime_error);
    // The loop after this looks for leftovers: a partly written or temporary file from either
    // failed save would show up as a third name.
    EXPECT_EQ(ReadFile(dir / "card"), before);
    for (const auto& entry : fs::directory_iterator(dir / ""))
        EXPECT_TRUE(entry.path().filename() == "card" || entry.path().filename() == "card.dir")
            << entry.path();
}

// With RealTime off the instrument's clock moves only through Advance, so the tests can expect
// exact sample counts.
TSimulatorOptions WithCard(const std::string& path) {
    TSimulatorOptions options = TSimPort::Unpaced();
    options.CardFile = path;
    options.RealTime = false;
    return options;
}

TEST(CardFile, SimulatorKeepsRecordingsAcrossRestarts) {
    TempDir dir;
    {
        TSimPort sim(WithCard(dir / "card"));
        EXPECT_TRUE(fs::exists(dir / "card")); // created at once, empty
        EXPECT_EQ(sim.Query(":TRIG:SOUR TIM"), "");
        // With a count of 0 the recording is still running after five samples, so it is :ABOR that
        // ends it.
        EXPECT_EQ(sim.Query(":TRIG:COUN 0"), "");
        EXPECT_EQ(sim.Query(":INIT"), "");
        {
            auto lock = sim.Lock();
            // The timer stands at its default of 1, so advancing by 5 takes five samples.
            sim.Instrument().Advance(5);
        }
        // The acknowledgement may arrive before the file is written, hence the polling below, for
        // at most 100 times 10 ms.
        EXPECT_EQ(sim.Query(":ABOR"), "");
        // Saved as the recording ends, before any stop.
        for (int i = 0; i < 100 && LoadCard(dir / "card").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(LoadCard(dir / "card").size(), 1u);
        EXPECT_EQ(sim.Query(":INIT"), ""); // still running when the simulator stops
        // Declared after `sim`, so it is destroyed first: the lock is free again by the time the
        // simulator's destructor runs.
        auto lock = sim.Lock();
        sim.Instrument().Advance(2);
    }
    const auto saved = LoadCard(dir / "card");
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].Samples.size(), 5u);
    EXPECT_EQ(saved[1].Samples.size(), 2u);

    TSimPort again(WithCard(dir / "card"));
    again.Send(":DATA:CAT?");
    const std::string catalog = ReadRawBlock(again.Port);
    // Two entries of 60 bytes. The first starts with its index 0 and its 5 samples, which shows
    // the order of the recordings survived the restart.
    EXPECT_EQ(catalog.size(), 120u);
    EXPECT_EQ(catalog.substr(0, 5), "0,5,#");
    EXPECT_EQ(again.Query(":DATA:CLR"), "");
    // Stopped before the file is read, so that the simulator has finished with it.
    again.Sim.Stop();
    EXPECT_TRUE(LoadCard(dir / "card").empty());
}

TEST(CardFile, ExistingCardWinsOverTheDemo) {
    TempDir dir;
    SaveCard(dir / "card", {MakeRecording(7)});
    TSimulatorOptions options = WithCard(dir / "card");
    options.Demo = true;
    TSimulator sim(options);
    sim.Start();
    auto lock = sim.Lock();
    // One recording of 7 samples can only be the saved one, as the demo card has at least four
    // recordings.
    ASSERT_EQ(sim.Instrument().Card.size(), 1u);
    EXPECT_EQ(sim.Instrument().Card[0].Samples.size(), 7u);
}

TEST(CardFile, DamagedCardStopsTheStartAndIsLeftAlone) {
    TempDir dir;
    WriteFile(dir / "card", "not a card at all");
    TSimulator sim(WithCard(dir / "card"));
    EXPECT_THROW(sim.Start(), std::runtime_error);
    EXPECT_EQ(ReadFile(dir / "card"), "not a card at all");
}

TEST(DemoCard, RecordingsOfDifferentSizesTimesAndWaveforms) {
    const auto card = BuildDemoCard();
    ASSERT_GE(card.size(), 4u);
    std::set<size_t> sizes;
    bool big = false, empty = false, acrossMidnight = false;
    double shortest = 1e9, longest = 0;
    TInstrument instrument;
    for (const TCardRecording& r : card) {
        sizes.insert(r.Samples.size());
        big = big || r.Samples.size() >= 100000;
        empty = empty || r.Samples.empty();
        EXPECT_EQ(FormatCatalogEntry(0, r).size(), CatalogEntrySize);
        // The instrument would have accepted the settings.
        instrument.Trigger = r.Settings;
        EXPECT_EQ(instrument.Execute(":TRIG:TIM " + FormatShortest(r.Settings.Timer)), "\n");
        EXPECT_EQ(instrument.Execute(":TRIG:ALAR:LOW " + FormatShortest(r.Settings.AlarmLow)),
                  "\n");
        EXPECT_EQ(instrument.Execute(":TRIG:ALAR:HIGH " + FormatShortest(r.Settings.AlarmHigh)),
                  "\n");
        for (size_t i = 0; i < r.Samples.size(); ++i) {
            const TDateTime t = TimeStampToDateTime(r.Samples[i].Time); // valid BCD throughout
            EXPECT_TRUE(r.Samples[i].AnalogIn >= -10 && r.Samples[i].AnalogIn <= 10);
            if (i == 0)
                continue;
            const TDateTime before = TimeStampToDateTime(r.Samples[i - 1].Time);
            // TDateTime counts days, so a difference times 86400 is in seconds, and the whole part
            // changes at midnight.
            const double step = (t - before) * 86400;
            // Times must rise from sample to sample. The limit of half a hundredth leaves room for
            // rounding in the double while refusing equal or backward stamps.
            ASSERT_GT(step, 0.005) << i;
            shortest = std::min(shortest, step);
            longest = std::max(longest, step);
            acrossMidnight = acrossMidnight || int(t) != int(before);
        }
    }
    // A set drops duplicates, so equal counts mean that no two recordings have the same number of
    // samples.
    EXPECT_EQ(sizes.size(), card.size());
    EXPECT_TRUE(big);
    EXPECT_TRUE(empty);
    EXPECT_TRUE(acrossMidnight);
    EXPECT_NEAR(shortest, 0.01, 0.001);
    EXPECT_GE(longest, 2.0);
}

TEST(Link, PlacedAtThePathAndRemovedOnStop) {
    TempDir dir;
    TSimulatorOptions options = TSimPort::Unpaced();
    options.LinkPath = dir / "ttyVARNIK";
    // The dangling link must be replaced, not taken as a reason to refuse the start.
    fs::create_symlink("/dev/pts/does-not-exist", options.LinkPath); // stale, from an earlier run
    {
        TSimulator sim(options);
        sim.Start();
        EXPECT_EQ(fs::read_symlink(options.LinkPath), sim.SlavePath());
        TComPort port;
        port.Open(options.LinkPath);
        port.Setup(460800, 8, 0, 0, false, true);
        port.ReadTimeout = 1000;
        WriteText(port, "*IDN?\n");
        EXPECT_EQ(ReadUntil(port, "\n"), "Varnik simulator,0,1.0");
    }
    // symlink_status looks at the link itself. Plain exists() would follow it and report false for
    // a link that was left behind but points nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(options.LinkPath)));
}

TEST(Link, RegularFileIsNeverReplaced) {
    TempDir dir;
    TSimulatorOptions options = TSimPort::Unpaced();
    options.LinkPath = dir / "ttyVARNIK";
    WriteFile(options.LinkPath, "keep me");
    TSimulator sim(options);
    // Only a symbolic link may be replaced. Anything else at the path stops the start and keeps
    // its contents.
    EXPECT_THROW(sim.Start(), std::runtime_error);
    EXPECT_EQ(ReadFile(options.LinkPath), "keep me");
}

} // namespace
