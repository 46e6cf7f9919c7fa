// varnik-cli against the simulator, run as a user runs it: the bytes every subcommand puts on the
// wire (from the simulator's trace), what it prints, the CSV against the program's own export,
// bad input that sends nothing, missing and busy ports, an unplug during a download, the port
// settings from the program's INI file, the help texts and the progress bar on a terminal.

#include "CliRun.h"

#include "platform/Cp1250.h"
#include "protocol/CsvWriter.h"
#include "protocol/Progress.h"
#include "protocol/Records.h"
#include "serial/uComPort.h"
#include "simulator/Simulator.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Read as bytes, so the CRLF line ends count in the comparisons. A file that cannot be opened
// gives an empty string, the same as an empty file; where that matters, the tests check that the
// file exists or is listed.
std::string FileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Sample i lies i times 0.37 s after 23:59:00. For i = 5 that is 185 hundredths: one second and 85
// hundredths, so the stamp reads 23:59:01.85, and AnalogIn is -0.562. The byte fields wrap at 256
// in a recording of 300, so they pass through high and low values; every third sample has another
// trigger source.
TFSData Sample(int i) {
    TFSData s{};
    s.TriggerSource = static_cast<uint8_t>(i % 3 == 0 ? 0x42 : 0x02);
    s.ExtRising = static_cast<uint8_t>(i * 7);
    s.ExtFalling = static_cast<uint8_t>(255 - i);
    s.DigitalIn = static_cast<uint8_t>(i * 13);
    const int hundredths = i * 37;
    // The seconds are packed as two decimal digits, tens in the high half: 50 seconds become 0x50.
    // The last byte is different: the hundredths are stored as a plain number, so 85 stays 85.
    s.Time = {static_cast<uint8_t>(((hundredths / 100 % 60) / 10) << 4 | (hundredths / 100 % 10)),
              0x59,
              0x23,
              0x31,
              0x12,
              0x08,
              static_cast<uint8_t>(hundredths % 100)};
    s.AnalogIn = static_cast<float>(i) * -0.3125f + 1.0005f;
    return s;
}

// What the program's CSV export writes, from printf itself.
std::string ExpectedCsv(const std::vector<TFSData>& samples) {
    std::string csv;
    for (const TFSData& s : samples) {
        char line[128];
        // The numbers are formatted here independently of SaveToCsv, but the time text comes from
        // TimeStampToStr, so a change there moves this expectation along with it.
        std::snprintf(line, sizeof line, "%s;%d;%d;%d;%d;%5.3f\r\n", TimeStampToStr(s.Time).c_str(),
                      s.TriggerSource, s.ExtRising, s.ExtFalling, s.DigitalIn,
                      static_cast<double>(s.AnalogIn));
        csv += line;
    }
    return csv;
}

class CliSim : public testing::Test {
protected:
    // The positions matter to the tests below: 0 has 300 samples, 1 is empty and 2 has two
    // samples. The lock is held to the end of the function, so the card is complete before a test
    // body starts, and is free again by the time a program is run.
    void SetUp() override {
        Folder = FreshTestFolder("varnik-cli-test-");
        Sim = StartTracedSimulator(Folder);
        auto lock = Sim->Lock();
        TInstrument& instrument = Sim->Instrument();
        instrument.Card.clear();
        TCardRecording first;
        first.Settings = TInstrument::DefaultTrigger();
        for (int i = 0; i < 300; ++i)
            first.Samples.push_back(Sample(i));
        instrument.Card.push_back(first);
        instrument.Card.push_back({TInstrument::DefaultTrigger(), {}}); // empty
        TCardRecording third;
        third.Settings = TInstrument::DefaultTrigger();
        // Starts at sample 5, so its first stamp differs from that of recording 0 and the file
        // names of a download of all can be told apart.
        third.Samples = {Sample(5), Sample(6)};
        instrument.Card.push_back(third);
    }
    // Stops the simulator before its trace file is removed with the folder.
    void TearDown() override {
        Sim.reset();
        fs::remove_all(Folder);
    }

    // The command with the simulator's port, at the program's default speed.
    TCliResult Run(std::vector<std::string> args, bool terminal = false) {
        // The options go in front, so the subcommand and its own arguments follow them in the
        // order the test gave.
        args.insert(args.begin(), {"--port", Sim->SlavePath(), "--baud", "460800"});
        return RunCliProgram(args, terminal);
    }

    // The bytes the simulator received, once `expected` many have come (the program may exit
    // before the simulator has read its last line).
    std::string Received(size_t expected = 0) {
        // Polls the trace for up to 5 seconds. On a time-out it returns what has come so far, so
        // the caller's comparison fails and shows those bytes. With `expected` at 0 the trace is
        // read just once. More bytes than expected are returned too, so stray output is not
        // hidden.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::string bytes = TracedReceived((Folder / "trace").string());
        while (bytes.size() < expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            bytes = TracedReceived((Folder / "trace").string());
        }
        return bytes;
    }

    // What the instrument received before now. A query answered over the same line proves that
    // everything sent before it has been read; a fixed wait would prove nothing.
    std::string ReceivedBeforeRoundTrip() {
        // Sends a query that the tests themselves do not use, so its line marks the end of what
        // came before. The trace is read from its beginning each time: a second call in the same
        // test would also return the first call's query.
        const TCliResult probe = Run({"query", "*IDN?"});
        EXPECT_EQ(probe.Code, 0) << probe.Err;
        const std::string marker = "*IDN?\n";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::string bytes = Received();
        while (!bytes.ends_with(marker) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            bytes = Received();
        }
        EXPECT_TRUE(bytes.ends_with(marker)) << bytes;
        // Cuts off the probe's own six bytes. Without the marker everything is returned, so that
        // the failed test shows it.
        return bytes.ends_with(marker) ? bytes.substr(0, bytes.size() - marker.size()) : bytes;
    }

    fs::path Folder;
    std::unique_ptr<TSimulator> Sim;
};

// One command line with the traffic and output it must cause. Name becomes part of the test's
// name, so it has to be unique and made of letters, digits or underscores.
struct TWireCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Wire; // exactly what the simulator receives
    const char* Out;  // exactly what is printed; nullptr: not checked here
};

class CliWire : public CliSim, public testing::WithParamInterface<TWireCase> {};

// Shared by the two config get cases: text and JSON output must cost the same eight queries in the
// same order.
const char* const ConfigQueries = ":TRIG:SOUR?\n:TRIG:COUN?\n:TRIG:TIM?\n:TRIG:EXTR?\n:TRIG:EXTF?\n"
                                  ":TRIG:ALAR:LOW?\n:TRIG:ALAR:HIGH?\n:TRIG:ALAR:TINT?\n";

TEST_P(CliWire, SendsWhatTheProgramSends) {
    const TWireCase& c = GetParam();
    {
        auto lock = Sim->Lock();
        TTriggerSettings& t = Sim->Instrument().Trigger;
        // Every field has its own value, so two that were swapped would show in the output: 3
        // prints as #B00000011 and 128 as #B10000000. The fractions are exact in binary, which
        // keeps rounding out of the expected texts.
        t = {tsIMM | tsTIM, 100, 0.5f, 3, 128, 2.5f, 7.5f, 0.25f};
        // The second entry ends in a carriage return, which has to come out unchanged: the Errors
        // case expects "\r\n" after it. Two entries take three queries, the last one finding the
        // queue empty.
        Sim->Instrument().ErrorQueue = {"-113,\"Undefined header\"",
                                        "-222,\"Data out of range\"\r"};
    }
    const TCliResult result = Run(c.Args);
    EXPECT_EQ(result.Code, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    // Many of these commands have no answer to wait for, so the program may be gone before its
    // line is in the trace; the expected length makes Received wait for it.
    EXPECT_EQ(Received(std::string(c.Wire).size()), c.Wire);
    if (c.Out) {
        EXPECT_EQ(result.Out, c.Out);
    }
}

// ConfigSet shows that a change is a read of all eight settings followed by a write of all eight:
// the three named ones are new, and the rest go back as read, such as Count 100. The empty
// TriggerSource still sends its command, with nothing after the space. The clock cases fix the
// order of time before date. Catalog prints the settings stored with each recording, not the
// trigger set up in the test body.
INSTANTIATE_TEST_SUITE_P(
    Subcommands, CliWire,
    testing::Values(
        TWireCase{"Catalog",
                  {"catalog"},
                  ":DATA:CAT?\n",
                  "Index\tRecords\tTrigger\tTimer\tExt Rising\tExt Falling\tAlarm L\tAlarm "
                  "H\tAlarm T\n0\t300\tTIM\t1.00\t#B00000000\t#B00000000\t2.000\t8.000\t1.00\n"
                  "1\t0\tTIM\t1.00\t#B00000000\t#B00000000\t2.000\t8.000\t1.00\n"
                  "2\t2\tTIM\t1.00\t#B00000000\t#B00000000\t2.000\t8.000\t1.00\n"},
        TWireCase{"CatalogJson", {"catalog", "--json"}, ":DATA:CAT?\n", nullptr},
        TWireCase{"Download", {"download", "2", "-o", "-"}, ":DATA:REC? 2,1\n", nullptr},
        TWireCase{"ConfigGet",
                  {"config", "get"},
                  ConfigQueries,
                  "TriggerSource=IMM,TIM\nCount=100\nTimer=0.50\nExtRising=#B00000011\n"
                  "ExtFalling=#B10000000\nAlarmLow=2.500\nAlarmHigh=7.500\nAlarmTInt=0.25\n"},
        TWireCase{"ConfigGetJson",
                  {"config", "get", "--json"},
                  ConfigQueries,
                  "{\"TriggerSource\":[\"IMM\",\"TIM\"],\"Count\":100,\"Timer\":0.5,"
                  "\"ExtRising\":3,\"ExtFalling\":128,\"AlarmLow\":2.5,\"AlarmHigh\":7.5,"
                  "\"AlarmTInt\":0.25}\n"},
        TWireCase{"ConfigSet",
                  {"config", "set", "Timer=1.25", "ExtFalling=#B00000001", "TriggerSource="},
                  ":TRIG:SOUR?\n:TRIG:COUN?\n:TRIG:TIM?\n:TRIG:EXTR?\n:TRIG:EXTF?\n"
                  ":TRIG:ALAR:LOW?\n:TRIG:ALAR:HIGH?\n:TRIG:ALAR:TINT?\n"
                  ":TRIG:SOUR \n:TRIG:COUN 100\n:TRIG:TIM 1.25\n:TRIG:EXTR 3\n:TRIG:EXTF 1\n"
                  ":TRIG:ALAR:LOW 2.500\n:TRIG:ALAR:HIGH 7.500\n:TRIG:ALAR:TINT 0.25\n",
                  ""},
        TWireCase{"ClockGet", {"clock", "get"}, ":SYST:DATE?\n:SYST:TIME?\n", nullptr},
        TWireCase{"ClockSet",
                  {"clock", "set", "2008-05-05 13:05:09"},
                  ":SYST:TIME 13,05,09.000\n:SYST:DATE 2008,05,05\n",
                  ""},
        TWireCase{"ClockSetMilliseconds",
                  {"clock", "set", "2100-12-31", "23:59:59.25"},
                  ":SYST:TIME 23,59,59.250\n:SYST:DATE 2100,12,31\n",
                  ""},
        TWireCase{"Errors",
                  {"errors"},
                  ":SYST:ERR?\n:SYST:ERR?\n:SYST:ERR?\n",
                  "-113,\"Undefined header\"\n-222,\"Data out of range\"\r\n"},
        TWireCase{"BankSave", {"bank", "save", "3"}, "*SAV 3\n", ""},
        TWireCase{"BankRecall", {"bank", "recall", "0"}, "*RCL 0\n", ""},
        TWireCase{"Start", {"start"}, ":INIT\n", ""}, TWireCase{"Abort", {"abort"}, ":ABOR\n", ""},
        TWireCase{"Erase", {"erase", "--yes"}, ":DATA:CLR\n", ""},
        TWireCase{"Send", {"send", ":TRIG:COUN 5"}, ":TRIG:COUN 5\n", ""},
        TWireCase{"Query", {"query", ":TRIG:COUN?"}, ":TRIG:COUN?\n", "100\n"}),
    [](const testing::TestParamInfo<TWireCase>& testInfo) { return testInfo.param.Name; });

// Started with standard descriptors closed, the program must not open the port on one of their
// numbers: the instrument receives the commands and nothing else (no progress bar, no CSV).
struct TClosedCase {
    const char* Name;
    // The numbers to close, from 0 to 2; they are closed in the child just before the program
    // starts.
    std::vector<int> Closed;
    std::vector<std::string> Args;
    const char* Wire;
};

class CliClosed : public CliSim, public testing::WithParamInterface<TClosedCase> {};

TEST_P(CliClosed, InstrumentReceivesOnlyTheCommands) {
    const TClosedCase& c = GetParam();
    // Built by hand, because Run has no way to pass the descriptors to close.
    std::vector<std::string> args{"--port", Sim->SlavePath(), "--baud", "460800"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const TCliResult result = RunCliProgram(args, false, "", c.Closed);
    EXPECT_EQ(result.Code, 0) << result.Err;
    // Anything stray would follow the command, and come before the round trip's query.
    EXPECT_EQ(ReceivedBeforeRoundTrip(), c.Wire);
}

// The cases with standard output closed use commands that print no result, since one that does
// would fail before sending. The download writes its CSV to standard output while standard error
// is closed, so neither the data nor a progress bar may end up on the port.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, CliClosed,
    testing::Values(
        TClosedCase{"StderrClosed", {2}, {"catalog"}, ":DATA:CAT?\n"},
        TClosedCase{"StderrClosedDownload", {2}, {"download", "0", "-o", "-"}, ":DATA:REC? 0,1\n"},
        TClosedCase{"StdoutClosed", {1}, {"start"}, ":INIT\n"},
        TClosedCase{"AllClosed", {0, 1, 2}, {"bank", "save", "2"}, "*SAV 2\n"},
        TClosedCase{"StdinClosed", {0}, {"catalog"}, ":DATA:CAT?\n"}),
    [](const testing::TestParamInfo<TClosedCase>& testInfo) { return testInfo.param.Name; });

TEST_F(CliSim, ChangesTakeEffect) {
    // The name is given in lower case here and has to be accepted as Count.
    ASSERT_EQ(Run({"config", "set", "count=250", "AlarmHigh=9.125"}).Code, 0);
    ASSERT_EQ(Run({"send", ":TRIG:TIM 2.5"}).Code, 0);
    // A query prints the instrument's answer as it came, so this is 2.5 and not the 2.50 that
    // config get would format.
    EXPECT_EQ(Run({"query", ":TRIG:TIM?"}).Out, "2.5\n");
    auto lock = Sim->Lock();
    EXPECT_EQ(Sim->Instrument().Trigger.Count, 250);
    // 9.125 is exact in a float, so it can be compared for equality after its way through text.
    EXPECT_EQ(Sim->Instrument().Trigger.AlarmHigh, 9.125f);
}

TEST_F(CliSim, ClockSyncSendsTheComputersTime) {
    const TCliResult result = Run({"clock", "sync"});
    ASSERT_EQ(result.Code, 0) << result.Err;
    const std::string wire = Received(40);
    std::smatch m;
    // The whole traffic must match: one time line with milliseconds, then one date line, and
    // nothing before or after.
    ASSERT_TRUE(
        std::regex_match(wire, m,
                         std::regex(":SYST:TIME (\\d\\d),(\\d\\d),\\d\\d\\.\\d\\d\\d\n:SYST:DATE "
                                    "(\\d{4}),\\d\\d,\\d\\d\n")))
        << wire;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900. Only the year is compared with the computer's clock; the other
    // fields are checked for their form.
    EXPECT_EQ(std::stoi(m[3]), local.tm_year + 1900);
}

// Takes the same recording along three paths, to a file, to standard output and through
// ReadRecords with SaveToCsv, and holds each against the text that ExpectedCsv makes from the card
// itself.
TEST_F(CliSim, DownloadEqualsTheProgramsExport) {
    const fs::path cli = Folder / "cli.csv";
    const TCliResult toFile = Run({"download", "0", "-o", cli.string()});
    ASSERT_EQ(toFile.Code, 0) << toFile.Err;
    // Without -o the CSV goes to standard output.
    const TCliResult toStdout = Run({"download", "0"});
    ASSERT_EQ(toStdout.Code, 0) << toStdout.Err;

    // The program's export of the same recording: its ReadRecords, then its CSV writer.
    std::vector<TFSData> records;
    {
        TComPort port;
        port.Open(Sim->SlavePath());
        port.Setup(460800, 8, 0, 0, false, true);
        TNullProgress progress;
        ReadRecords(port, progress, 0, records);
    }
    const fs::path gui = Folder / "gui.csv";
    SaveToCsv(records, gui.string());

    std::vector<TFSData> card;
    {
        auto lock = Sim->Lock();
        // Copied under the lock, so the formatting below can work without holding it.
        card = Sim->Instrument().Card[0].Samples;
    }
    const std::string expected = ExpectedCsv(card);
    // Checked first and fatally: if the library's export differed from the expectation, the
    // comparisons of the tool's output would mean little.
    ASSERT_EQ(FileText(gui), expected);
    EXPECT_EQ(FileText(cli), expected);
    EXPECT_EQ(toStdout.Out, expected);
    // Equal contents are not enough. A temporary file renamed into place can have a stricter mode
    // than one created directly, and other users could then not read it.
    EXPECT_EQ(fs::status(cli).permissions(), fs::status(gui).permissions());
}

TEST_F(CliSim, EmptyRecordingGivesAnEmptyFile) {
    const fs::path target = Folder / "empty.csv";
    // The old text must be gone afterwards: a recording without samples still replaces the file,
    // although there is nothing to write.
    std::ofstream(target) << "old contents\n";
    const TCliResult result = Run({"download", "1", "-o", target.string()});
    ASSERT_EQ(result.Code, 0) << result.Err;
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(CliSim, DownloadAllNamesFilesByPositionAndFirstStamp) {
    // Neither "all" nor "new" exists yet, so the download has to make both levels.
    const fs::path folder = Folder / "all" / "new";
    const TCliResult result = Run({"download", "--all", folder.string()});
    ASSERT_EQ(result.Code, 0) << result.Err;
    EXPECT_EQ(Received(), ":DATA:CAT?\n:DATA:REC? 0,1\n:DATA:REC? 1,1\n:DATA:REC? 2,1\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order. Sorting by the three-digit position also makes
    // names[i] the file of recording i, which the comparisons below rely on.
    std::sort(names.begin(), names.end());
    // The stamp is that of the first sample: sample 0 gives 23-59-00.00 and sample 5 gives
    // 23-59-01.85. The empty recording has no sample to take one from, so its name is the position
    // alone.
    ASSERT_EQ(names, (std::vector<std::string>{"000_2008-12-31_23-59-00.00.csv", "001.csv",
                                               "002_2008-12-31_23-59-01.85.csv"}));
    auto lock = Sim->Lock();
    EXPECT_EQ(FileText(folder / names[0]), ExpectedCsv(Sim->Instrument().Card[0].Samples));
    EXPECT_EQ(FileText(folder / names[1]), "");
    EXPECT_EQ(FileText(folder / names[2]), ExpectedCsv(Sim->Instrument().Card[2].Samples));
}

// A command line that must be refused, with the complete message. As in TWireCase, Name becomes
// part of the test's name.
struct TBadCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Err; // exactly what is printed to standard error
};

class CliBadInput : public CliSim, public testing::WithParamInterface<TBadCase> {};

TEST_P(CliBadInput, RefusedWithNothingSent) {
    const TCliResult result = Run(GetParam().Args);
    // Status 2 is for input the program refuses by itself; failures of the port, the files or the
    // instrument give 1 in the tests further down.
    EXPECT_EQ(result.Code, 2);
    EXPECT_EQ(result.Err, GetParam().Err);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(ReceivedBeforeRoundTrip(), "");
}

const char* const Hint = "Try 'varnik-cli --help'.\n";

// The banks and dates lie just outside what is accepted: 4 follows the last bank, and the later
// date is the day after the one ClockSetMilliseconds sets. CommaForAFloat puts a good Count before
// the bad Timer: as nothing may be sent, all assignments have to be checked before the first goes
// out. A line break would turn one line into two commands. Some refusals add the hint about
// --help, others are the bare text.
INSTANTIATE_TEST_SUITE_P(
    Refusals, CliBadInput,
    testing::Values(
        TBadCase{"UnknownSubcommand",
                 {"frobnicate"},
                 "varnik-cli: unknown subcommand 'frobnicate'\nTry 'varnik-cli --help'.\n"},
        TBadCase{"BankFourSave", {"bank", "save", "4"}, "Neplatná banka pro uložení (0-3)\n"},
        TBadCase{"BankFourRecall", {"bank", "recall", "4"}, "Neplatná banka pro načtení (0-3)\n"},
        TBadCase{"CommaForAFloat",
                 {"config", "set", "Count=5", "Timer=1,5"},
                 "'1,5' is not a valid floating point value\n"},
        TBadCase{"DateAfterBounds", {"clock", "set", "2101-01-01 00:00:00"}, "Neplatné datum\n"},
        TBadCase{"DateBeforeBounds", {"clock", "set", "1999-12-31 23:59:59"}, "Neplatné datum\n"},
        TBadCase{"BadTime", {"clock", "set", "2008-05-05 13:65:00"}, "Neplatný čas\n"},
        TBadCase{"EraseWithoutYes",
                 {"erase"},
                 "varnik-cli: erase deletes every recording on the card; add --yes to do it\nTry "
                 "'varnik-cli --help'.\n"},
        TBadCase{"BadPosition",
                 {"download", "x"},
                 "varnik-cli: 'x' is not a recording's position (0 to 65535)\nTry 'varnik-cli "
                 "--help'.\n"},
        TBadCase{"LineBreakInLine",
                 {"send", "*RST\n:INIT"},
                 "varnik-cli: send takes one line, without line breaks\nTry 'varnik-cli "
                 "--help'.\n"}),
    [](const testing::TestParamInfo<TBadCase>& testInfo) { return testInfo.param.Name; });

TEST_F(CliSim, MissingPort) {
    // Calls RunCliProgram directly, because Run would name the simulator's port as well.
    const TCliResult result =
        RunCliProgram({"--port", (Folder / "no-such-tty").string(), "--baud", "460800", "start"});
    EXPECT_EQ(result.Code, 1);
    EXPECT_EQ(result.Err, "Nelze se připojit k portu " + (Folder / "no-such-tty").string() +
                              "\nComPort Error 9991: Can't get port handle\n" +
                              std::strerror(ENOENT) + "\n");
}

TEST_F(CliSim, BusyPortSendsNothing) {
    // Holds the port in the test's own process while the program tries to open it, which must fail
    // with EBUSY and not share the line.
    TComPort holder;
    holder.Open(Sim->SlavePath());
    const TCliResult result = Run({"start"});
    EXPECT_EQ(result.Code, 1);
    EXPECT_EQ(result.Err, "Nelze se připojit k portu " + Sim->SlavePath() +
                              "\nComPort Error 9991: Can't get port handle\n" +
                              std::strerror(EBUSY) + "\n");
    // Has to come before the round trip, whose own query would otherwise find the port busy too.
    holder.Close();
    EXPECT_EQ(ReceivedBeforeRoundTrip(), "");
}

TEST_F(CliSim, UnwritableTargetRefusedBeforeAnythingIsSent) {
    // The folder in the path does not exist, so creating the file fails. That has to be found out
    // before the recording is asked for.
    const std::string target = (Folder / "no-such-folder" / "x.csv").string();
    const TCliResult result = Run({"download", "0", "-o", target});
    EXPECT_EQ(result.Code, 1);
    EXPECT_EQ(result.Err, "Soubor nelze vytvořit\n" + target + "\n" + std::strerror(ENOENT) + "\n");
    EXPECT_EQ(ReceivedBeforeRoundTrip(), "");
}

TEST_F(CliSim, InstrumentRefusalIsReportedWithTheProgramsText) {
    {
        auto lock = Sim->Lock();
        Sim->Instrument().Faults.RefuseCommand = "*SAV";
    }
    // Bank 1 passes the program's own check, so the refusal comes from the instrument and the
    // status is 1, not the 2 that bank 4 gives. The instrument's error stands under the program's
    // text.
    const TCliResult result = Run({"bank", "save", "1"});
    EXPECT_EQ(result.Code, 1);
    EXPECT_EQ(result.Err, "Nelze uložit nastavení\n-222,\"Data out of range\"\n");
}

TEST_F(CliSim, BadBlockHeaderIsReportedWithTheProgramsText) {
    {
        auto lock = Sim->Lock();
        // Stays set for both runs below, so the download fails on its header just as the catalog
        // does.
        Sim->Instrument().Faults.BadHeader = true;
    }
    const TCliResult catalog = Run({"catalog"});
    EXPECT_EQ(catalog.Code, 1);
    EXPECT_EQ(catalog.Err, "Nelze načíst seznam záznamů\nNeplatná hlavička bloku dat\n");
    EXPECT_EQ(catalog.Out, "");
    const fs::path target = Folder / "bad.csv";
    const TCliResult download = Run({"download", "0", "-o", target.string()});
    EXPECT_EQ(download.Code, 1);
    // The rest of the catalog's bad block may still have been coming: it is waited out first.
    const std::string failure = "Nelze načíst data\nNeplatná hlavička bloku dat\n";
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the notice. Further tests here use rfind in the same way.
    EXPECT_EQ(download.Err.rfind("varnik-cli: the instrument is still sending", 0), 0u);
    // Fatal, because the subtraction in the next line is unsigned and would wrap round if the text
    // were shorter.
    ASSERT_GE(download.Err.size(), failure.size());
    EXPECT_EQ(download.Err.substr(download.Err.size() - failure.size()), failure);
    // A failed download leaves no target behind, not even an empty one, which could be taken for
    // an empty recording.
    EXPECT_FALSE(fs::exists(target));
}

// The instrument's own word on a refused download, from its error queue, under the program's text.
TEST_F(CliSim, ARecordingNotOnTheCardSaysWhatTheInstrumentSaid) {
    // Position 9 is within the 0 to 65535 that the command line allows, so the request does go
    // out; the card ends at position 2 and the instrument refuses it.
    const fs::path target = Folder / "missing.csv";
    const TCliResult result = Run({"download", "9", "-o", target.string()});
    EXPECT_EQ(result.Code, 1);
    EXPECT_EQ(result.Err,
              "Nelze načíst data\nNeplatná hlavička bloku dat\n-222,\"Data out of range\"\n");
    EXPECT_FALSE(fs::exists(target));
    // Read once, so it is gone from the queue.
    EXPECT_EQ(Run({"errors"}).Out, "");
}

TEST_F(CliSim, UnplugDuringDownloadLeavesNoHalfFile) {
    {
        auto lock = Sim->Lock();
        // Far less than 300 samples take up, so the line breaks off in the middle of the
        // recording.
        Sim->Instrument().Faults.VanishAfterBytes = 1000;
    }
    const fs::path kept = Folder / "kept.csv";
    std::ofstream(kept) << "older download\n";
    const TCliResult result = Run({"download", "0", "-o", kept.string()});
    EXPECT_EQ(result.Code, 1);
    // Only the beginning is compared; what follows the error number is left open.
    EXPECT_EQ(result.Err.rfind("Nelze načíst data\nComPort Error 9996", 0), 0u) << result.Err;
    EXPECT_EQ(FileText(kept), "older download\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The listing also shows that no partly written file stays behind under another name.
    EXPECT_EQ(names, (std::vector<std::string>{"kept.csv", "trace"}));
}

TEST_F(CliSim, PortFromTheProgramsIniFile) {
    // A copy of the program in a folder of its own, with the Varnik program's INI beside it.
    const fs::path bin = Folder / "bin";
    fs::create_directories(bin);
    // The program is copied so that an INI file can lie beside it without touching the folder it
    // was built in.
    fs::copy_file(CliProgramPath(), bin / "varnik-cli");
    // This file has CRLF line ends and the next one plain line feeds, so both kinds have to be
    // readable.
    std::ofstream(bin / "varnik.ini")
        << "[Port]\r\nName=" << Sim->SlavePath() << "\r\nBaudrate=460800\r\n";
    const TCliResult beside = RunCliProgram({"start"}, false, (bin / "varnik-cli").string());
    EXPECT_EQ(beside.Code, 0) << beside.Err;
    // The six bytes of ":INIT\n". The trace keeps growing over the runs, so the check at the end
    // waits for 12, both commands together.
    EXPECT_EQ(Received(6), ":INIT\n");

    // --ini names another file; --port still wins over it.
    const fs::path other = Folder / "other.ini";
    // Names a port that does not exist: the error message then proves which file was read, and the
    // last run can succeed only if --port replaces the name.
    std::ofstream(other) << "[Port]\nName=/nonexistent/tty\nBaudrate=9600\n";
    const TCliResult named = RunCliProgram({"--ini", other.string(), "start"});
    EXPECT_EQ(named.Code, 1);
    EXPECT_EQ(named.Err.rfind("Nelze se připojit k portu /nonexistent/tty\n", 0), 0u);
    const TCliResult overridden =
        RunCliProgram({"--ini", other.string(), "--port", Sim->SlavePath(), "abort"});
    EXPECT_EQ(overridden.Code, 0) << overridden.Err;
    EXPECT_EQ(Received(12), ":INIT\n:ABOR\n");
}

// A settings file named with --ini that cannot be read ends the run before the port is opened,
// naming the file and saying why; nothing falls back to COM1 unseen.
TEST_F(CliSim, NamedIniThatCannotBeReadEndsTheRun) {
    // A path that cannot serve as settings file and the last line of the message it must cause.
    struct TCase {
        std::string Path, Reason;
    };
    std::vector<TCase> cases;
    cases.push_back({(Folder / "missing.ini").string(), "No such file or directory"});
    const fs::path fifo = Folder / "fifo.ini";
    // Opening a FIFO for reading normally waits for a writer. None comes here, so a program that
    // did not look at the file's type first could hang until RunCliProgram kills it, and Code
    // would be -1.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    cases.push_back({fifo.string(), "Není to obyčejný soubor."});
    const fs::path folder = Folder / "folder.ini";
    fs::create_directories(folder);
    cases.push_back({folder.string(), "Není to obyčejný soubor."});
    const fs::path large = Folder / "large.ini";
    std::ofstream(large) << "[Port]\nName=" << Sim->SlavePath() << "\n";
    // One byte over the limit: 1 << 20 is 1048576 bytes, the 1024 KiB of the message. The file
    // begins with a valid port entry, so its size is the only thing wrong with it.
    fs::resize_file(large, (1 << 20) + 1);
    cases.push_back({large.string(), "Soubor je větší než 1024 KiB."});
    // With its extension the name has 304 characters, more than the 255 bytes that the usual Linux
    // file systems allow.
    cases.push_back({(Folder / (std::string(300, 'n') + ".ini")).string(), "File name too long"});
    if (geteuid() != 0) { // root opens a file of mode 0000
        const fs::path locked = Folder / "locked.ini";
        // Names the simulator's port, so a program that got at the contents would run `start` with
        // success instead of failing.
        std::ofstream(locked) << "[Port]\nName=" << Sim->SlavePath() << "\n";
        fs::permissions(locked, fs::perms::none);
        cases.push_back({locked.string(), "Permission denied"});
    }
    for (const TCase& c : cases) {
        const TCliResult result = RunCliProgram({"--ini", c.Path, "start"});
        EXPECT_EQ(result.Code, 1) << c.Path;
        EXPECT_EQ(result.Err,
                  "Nastavení nelze načíst ze souboru\n" + c.Path + "\n" + c.Reason + "\n");
    }
    // Also with --port given: the speed would still come from the file.
    const TCliResult withPort =
        RunCliProgram({"--ini", cases[0].Path, "--port", Sim->SlavePath(), "start"});
    EXPECT_EQ(withPort.Code, 1);
    // Covers all the runs above: none may have reached the simulator, not even with --port
    // pointing at it.
    EXPECT_EQ(Received(), "");
}

TEST_F(CliSim, ProgressBarOnlyOnATerminal) {
    // Standard error is a pseudo-terminal here, which is what makes the bar appear; the CSV goes
    // to a file.
    const TCliResult terminal = Run({"download", "0", "-o", (Folder / "a.csv").string()}, true);
    ASSERT_EQ(terminal.Code, 0) << terminal.Err;
    EXPECT_NE(terminal.Err.find("Načítám data ["), std::string::npos) << terminal.Err;
    EXPECT_NE(terminal.Err.find("100 %"), std::string::npos) << terminal.Err;
    EXPECT_NE(terminal.Err.find("B/s"), std::string::npos);
    // The last four bytes are a carriage return and the escape sequence that clears to the end of
    // the line, so the finished bar leaves an empty line for what is printed next.
    EXPECT_EQ(terminal.Err.substr(terminal.Err.size() - 4), "\r\033[K");

    // Still on a terminal, so it is --quiet alone that silences the bar. The catalog after it has
    // standard error in a file and stays silent without the option.
    const TCliResult quiet =
        Run({"--quiet", "download", "0", "-o", (Folder / "b.csv").string()}, true);
    ASSERT_EQ(quiet.Code, 0) << quiet.Err;
    EXPECT_EQ(quiet.Err, "");
    const TCliResult file = Run({"catalog"}, false);
    EXPECT_EQ(file.Err, "");
}

// A plain test without the fixture: no simulator is running and no port is named, so help must not
// depend on either.
TEST(CliHelp, EverySubcommandAnswersHelpWithoutAPort) {
    for (const char* name : {"catalog", "download", "config", "clock", "errors", "bank", "start",
                             "abort", "erase", "send", "query"}) {
        const TCliResult result = RunCliProgram({name, "--help"});
        EXPECT_EQ(result.Code, 0) << name;
        EXPECT_EQ(result.Out.rfind(std::string("Usage: varnik-cli [OPTION]... ") + name, 0), 0u)
            << result.Out;
        // Both ways of asking must print the same text to the last character.
        EXPECT_EQ(RunCliProgram({"help", name}).Out, result.Out);
    }
    const TCliResult main = RunCliProgram({"--help"});
    EXPECT_EQ(main.Code, 0);
    EXPECT_NE(main.Out.find("Exit status:"), std::string::npos);
    const TCliResult none = RunCliProgram({});
    // No subcommand at all counts as a wrong command line, with status 2, while asking for help is
    // a success.
    EXPECT_EQ(none.Code, 2);
    EXPECT_EQ(none.Err, "varnik-cli: no subcommand given\nTry 'varnik-cli --help'.\n");
    EXPECT_EQ(RunCliProgram({"--version"}).Out.rfind("varnik-cli ", 0), 0u);
}

} // namespace
