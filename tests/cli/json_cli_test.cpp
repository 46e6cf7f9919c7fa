// varnik-cli --json against the simulator: each subcommand's object on standard output with the
// same bytes on the wire as without --json, failures as an error object with the text mode's exit
// status, what download --all wrote, and --list-ports.

#include "CliRun.h"

#include "serial/SerialDevices.h"
#include "simulator/Simulator.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Runs varnik-cli against a simulated instrument and compares its output, standard error and exit
// status with exact expected texts. The fixture gives each test a new folder, a simulator that
// traces the bytes it receives into that folder, and a card holding one recording of three samples
// and one empty recording. Tests start the program through Run, which adds the connection options,
// and read the wire through Received, which hands out only the bytes not yet returned. The
// simulator's state is shared with the tests, so they change it under Sim->Lock(). The last test
// needs no simulator and takes its expectation from the serial devices present.
TFSData Sample(int i) {
    TFSData s{};
    s.TriggerSource = 0x02;
    s.DigitalIn = static_cast<uint8_t>(i);
    // Each byte is read as two decimal digits, seconds first, then up to the year, with hundredths
    // last. Sample(1) is thus 2008.12.31 23:59:01.00, the stamp expected in the file names below.
    // An index above 9 would no longer give a decimal digit pair: 10 is 0x0A.
    s.Time = {static_cast<uint8_t>(i), 0x59, 0x23, 0x31, 0x12, 0x08, 0};
    s.AnalogIn = static_cast<float>(i) * 0.5f;
    return s;
}

class CliJson : public testing::Test {
protected:
    void SetUp() override {
        Folder = FreshTestFolder("varnik-cli-json-");
        Sim = StartTracedSimulator(Folder);
        // Held until SetUp returns, so the whole starting state is in place before the simulator
        // can use any of it.
        auto lock = Sim->Lock();
        TInstrument& instrument = Sim->Instrument();
        // Position 0 has three samples and position 1 none, so a whole-card download meets both a
        // file named with a stamp and one named by position alone.
        instrument.Card = {{TInstrument::DefaultTrigger(), {Sample(1), Sample(2), Sample(3)}},
                           {TInstrument::DefaultTrigger(), {}}};
        // The values stand in the order in which the settings are printed. The ConfigSet case
        // relies on them: it changes only Count, from 100 to 7, and expects the other seven back
        // as they are here.
        instrument.Trigger = {tsIMM | tsTIM, 100, 0.5f, 3, 128, 2.5f, 7.5f, 0.25f};
        instrument.ErrorQueue = {"-113,\"Undefined header\""};
    }
    void TearDown() override {
        // The simulator goes before the folder, because its trace lies inside it.
        Sim.reset();
        fs::remove_all(Folder);
    }
    // Puts the connection options ahead of the subcommand, so a case lists only what it is about.
    TCliResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", Sim->SlavePath(), "--baud", "460800"});
        return RunCliProgram(args);
    }
    // The bytes received since the last call, once `expected` many have come.
    std::string Received(size_t expected) {
        // The trace is polled because the bytes may reach it a little after the program has ended.
        // The time limit makes a missing byte show up as a failed comparison instead of a test
        // that hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::string bytes = TracedReceived((Folder / "trace").string());
        while (bytes.size() < Seen + expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            bytes = TracedReceived((Folder / "trace").string());
        }
        // The minimum keeps substr from throwing if the trace is shorter than what was already
        // handed out; the result is then empty.
        std::string fresh = bytes.substr(std::min(Seen, bytes.size()));
        Seen = bytes.size();
        return fresh;
    }
    fs::path Folder;
    std::unique_ptr<TSimulator> Sim;
    // How many bytes of the trace earlier calls of Received have already covered.
    size_t Seen = 0;
};

// Name becomes the suffix of the test's name, so it must be unique in its table and made of
// letters, digits or underscores.
struct TJsonCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Out; // exactly what --json prints
};

class CliJsonOut : public CliJson, public testing::WithParamInterface<TJsonCase> {};

// With and without --json the instrument sees the same errand; the JSON is the documented one.
TEST_P(CliJsonOut, PrintsTheSchemaAndSendsTheSame) {
    // Both runs use the same simulator, so a case must be an errand that sends the same bytes when
    // repeated. The text run's length tells the second Received how much to wait for.
    const TJsonCase& c = GetParam();
    const TCliResult text = Run(c.Args);
    ASSERT_EQ(text.Code, 0) << text.Err;
    const std::string textWire = Received(1);
    std::vector<std::string> args = c.Args;
    args.push_back("--json");
    const TCliResult json = Run(args);
    ASSERT_EQ(json.Code, 0) << json.Err;
    EXPECT_EQ(json.Out, c.Out);
    EXPECT_EQ(Received(textWire.size()), textWire);
}

// An answer stays a JSON string even when it looks like a number: the Count of 100 from SetUp
// comes back as "100" in quotes.
INSTANTIATE_TEST_SUITE_P(
    Subcommands, CliJsonOut,
    testing::Values(
        TJsonCase{"ConfigSet",
                  {"config", "set", "Count=7"},
                  "{\"TriggerSource\":[\"IMM\",\"TIM\"],\"Count\":7,\"Timer\":0.5,"
                  "\"ExtRising\":3,\"ExtFalling\":128,\"AlarmLow\":2.5,\"AlarmHigh\":7.5,"
                  "\"AlarmTInt\":0.25}\n"},
        TJsonCase{"BankSave", {"bank", "save", "2"}, "{\"Ok\":true}\n"},
        TJsonCase{"BankRecall", {"bank", "recall", "2"}, "{\"Ok\":true}\n"},
        TJsonCase{"Abort", {"abort"}, "{\"Ok\":true}\n"},
        TJsonCase{"ClockSet", {"clock", "set", "2008-05-05 13:05:09"}, "{\"Ok\":true}\n"},
        TJsonCase{"Query", {"query", ":TRIG:COUN?"}, "{\"Answer\":\"100\"}\n"},
        TJsonCase{"Send", {"send", ":TRIG:COUN 100"}, "{\"Ok\":true}\n"}),
    [](const testing::TestParamInfo<TJsonCase>& p) { return p.param.Name; });

// Standard output carries the samples there; JSON beside them would spoil both.
TEST_F(CliJson, JsonDownloadNeedsAFile) {
    const TCliResult result = Run({"download", "0", "--json"});
    EXPECT_EQ(result.Code, 2);
    EXPECT_EQ(result.Out,
              "{\"Error\":{\"Exit\":2,\"Kind\":\"usage\",\"Message\":\"varnik-cli: "
              "--json needs -o FILE or --all: standard output carries the samples\"}}\n");
    const fs::path target = Folder / "one.csv";
    const TCliResult file = Run({"download", "0", "-o", target.string(), "--json"});
    ASSERT_EQ(file.Code, 0) << file.Err;
    EXPECT_EQ(file.Out, "{\"Index\":0,\"File\":\"" + target.string() +
                            "\",\"Format\":\"csv\",\"Samples\":3}\n");
    // The three lines differ only in digits, so all are as long as this one: 38 bytes with the
    // line end, 114 in total. The equality also shows that the file has no header line.
    EXPECT_EQ(fs::file_size(target),
              3 * std::string("2008.12.31 23:59:01.00;2;0;0;1;0.500\r\n").size());
}

TEST_F(CliJson, ErrorQueueAndClockAsJson) {
    const TCliResult errors = Run({"errors", "--json"});
    ASSERT_EQ(errors.Code, 0) << errors.Err;
    // The quotes inside the instrument's message are escaped, so the entry remains one string of
    // the array.
    EXPECT_EQ(errors.Out, "[\"-113,\\\"Undefined header\\\"\"]\n");
    const TCliResult clock = Run({"clock", "get", "--json"});
    ASSERT_EQ(clock.Code, 0) << clock.Err;
    // rfind with position 0 tests for a prefix. The time itself is not compared, since the fixture
    // does not set it.
    EXPECT_EQ(clock.Out.rfind("{\"Clock\":\"", 0), 0u) << clock.Out;
}

struct TErrorCase {
    const char* Name;
    std::vector<std::string> Args;
    int Code;
    const char* Out; // the error object
};

class CliJsonError : public CliJson, public testing::WithParamInterface<TErrorCase> {};

// A failure prints the text mode's message on standard error and the same as an object on
// standard output, with the same exit status.
TEST_P(CliJsonError, ErrorObjectWithTheSameExitStatus) {
    const TErrorCase& c = GetParam();
    {
        // The inner block releases the lock before the program runs. Only the Instrument case is
        // affected by the refused command; the others fail on their own arguments.
        auto lock = Sim->Lock();
        Sim->Instrument().Faults.RefuseCommand = "*SAV";
    }
    const TCliResult text = Run(c.Args);
    std::vector<std::string> args = c.Args;
    args.push_back("--json");
    const TCliResult json = Run(args);
    EXPECT_EQ(text.Code, c.Code);
    EXPECT_EQ(json.Code, c.Code);
    EXPECT_EQ(json.Err, text.Err);
    EXPECT_EQ(json.Out, c.Out);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CliJsonError,
    testing::Values(
        TErrorCase{"Usage",
                   {"frobnicate"},
                   2,
                   "{\"Error\":{\"Exit\":2,\"Kind\":\"usage\",\"Message\":\"varnik-cli: unknown "
                   "subcommand 'frobnicate'\"}}\n"},
        TErrorCase{"Refused",
                   {"bank", "save", "9"},
                   2,
                   "{\"Error\":{\"Exit\":2,\"Kind\":\"refused\",\"Message\":\"Neplatná banka pro "
                   "uložení (0-3)\"}}\n"},
        TErrorCase{"Instrument",
                   {"bank", "save", "1"},
                   1,
                   "{\"Error\":{\"Exit\":1,\"Kind\":\"failed\",\"Message\":\"Nelze uložit "
                   "nastavení\\u000a-222,\\\"Data out of range\\\"\"}}\n"},
        TErrorCase{"EraseWithoutYes",
                   {"erase"},
                   2,
                   "{\"Error\":{\"Exit\":2,\"Kind\":\"usage\",\"Message\":\"varnik-cli: erase "
                   "deletes every recording on the card; add --yes to do it\"}}\n"}),
    [](const testing::TestParamInfo<TErrorCase>& p) { return p.param.Name; });

TEST_F(CliJson, DownloadAllListsWhatItWrote) {
    const fs::path folder = Folder / "all";
    const TCliResult text = Run({"download", "--all", folder.string()});
    ASSERT_EQ(text.Code, 0) << text.Err;
    // The name is the position in three digits and the first sample's stamp, with dashes for the
    // colons. The empty recording has no sample to take a stamp from.
    const std::string first = (folder / "000_2008-12-31_23-59-01.00.csv").string();
    const std::string second = (folder / "001.csv").string();
    EXPECT_EQ(text.Out, first + "\n" + second + "\n");
    for (const std::string& name : {first, second})
        EXPECT_TRUE(fs::exists(name)) << name;

    const fs::path recFolder = Folder / "rec";
    const TCliResult json =
        Run({"download", "--all", recFolder.string(), "--format", "rec", "--json"});
    ASSERT_EQ(json.Code, 0) << json.Err;
    const std::string rec = (recFolder / "000_2008-12-31_23-59-01.00.vrec").string();
    EXPECT_EQ(json.Out, "{\"Folder\":\"" + recFolder.string() +
                            "\",\"Files\":[\n {\"Index\":0,"
                            "\"File\":\"" +
                            rec +
                            "\",\"Format\":\"rec\",\"Samples\":3},\n "
                            "{\"Index\":1,\"File\":\"" +
                            (recFolder / "001.vrec").string() +
                            "\",\"Format\":\"rec\",\"Samples\":0}\n]}\n");
    // Verifying works on the file alone, so the connection options are left out.
    const TCliResult verify = RunCliProgram({"verify", rec, "--json"});
    ASSERT_EQ(verify.Code, 0) << verify.Err;
    EXPECT_EQ(verify.Out.rfind("{\"File\":\"" + rec +
                                   "\",\"Kind\":\"rec\",\"Intact\":true,"
                                   "\"Samples\":3,\"Caption\":\"DataSet #0 (",
                               0),
              0u)
        << verify.Out;
}

// A failure part-way through lists the files already complete.
TEST_F(CliJson, FailedFolderDownloadListsWhatWasWritten) {
    {
        auto lock = Sim->Lock();
        // The command carries the position, so recording 0 still downloads and the failure comes
        // at recording 1.
        Sim->Instrument().Faults.RefuseCommand = ":DATA:REC? 1";
    }
    const fs::path folder = Folder / "part";
    const TCliResult json = Run({"download", "--all", folder.string(), "--json"});
    EXPECT_EQ(json.Code, 1);
    const std::string first = (folder / "000_2008-12-31_23-59-01.00.csv").string();
    // Searched for within the output, because the error's message before it is not fixed here. The
    // closing brackets in the pattern show that the unfinished recording is not listed.
    EXPECT_NE(json.Out.find("\"Written\":[\n {\"Index\":0,\"File\":\"" + first +
                            "\",\"Format\":\"csv\",\"Samples\":3}\n]}"),
              std::string::npos)
        << json.Out;
    EXPECT_EQ(json.Out.rfind("{\"Error\":{\"Exit\":1,\"Kind\":\"failed\",", 0), 0u) << json.Out;
}

TEST(CliJsonPorts, ListPortsAsTextAndJson) {
    const TCliResult text = RunCliProgram({"--list-ports"});
    const TCliResult json = RunCliProgram({"--list-ports", "--json"});
    ASSERT_EQ(text.Code, 0);
    ASSERT_EQ(json.Code, 0);
    std::string lines, array = "[";
    // Builds both expectations from the machine's own devices. With none, the text is empty and
    // the array is []. A comma is added once the array holds more than its opening bracket.
    for (const std::string& device : ListSerialDevices()) {
        lines += device + "\n";
        array += (array.size() > 1 ? ",\"" : "\"") + device + "\"";
    }
    EXPECT_EQ(text.Out, lines);
    EXPECT_EQ(json.Out, array + "]\n");
}

} // namespace
