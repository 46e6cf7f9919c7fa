// The command line's values: trigger settings by name with the configuration dialog's
// conversions and texts, the clock's text and its bounds, banks, positions, the catalog's and the
// settings' texts and JSON, folder-download file names and captions, and the parsing of
// subcommands.

#include "cli/CommandLine.h"
#include "cli/FileCommands.h"
#include "cli/Values.h"
#include "files/FileFormats.h"
#include "session/CatalogColumns.h"
#include "session/SettingTexts.h"

#include "platform/Cp1250.h"

#include <gtest/gtest.h>

namespace {

// Feeds texts and argument lists to the command line's parsers, and records and settings to its
// formatters, then compares the results or the refusal messages with exact expectations. Settings,
// clock texts and argument lists run through tables of cases in which a case either yields a value
// or names the message it must raise. Where output is built from a table shared with the dialogs,
// the expectation is computed from that table and also written out, so neither the formatter nor
// the table can change unnoticed. Messages kept in Windows-1250 pass through Utf8 first, since the
// expected texts here are UTF-8.
std::string Utf8(const std::string& cp1250) {
    return Cp1250ToUtf8(cp1250);
}

struct TSettingCase {
    const char* Assignment;
    TTriggerSettings Expected;
};

// Starts from the default settings and changes one field. Comparing whole objects then also shows
// that an assignment leaves the other fields at their defaults.
TTriggerSettings With(void (*change)(TTriggerSettings&)) {
    TTriggerSettings s;
    change(s);
    return s;
}

class SettingTest : public testing::TestWithParam<TSettingCase> {};

TEST_P(SettingTest, Converts) {
    TTriggerSettings settings;
    ApplySettings(settings, {GetParam().Assignment});
    EXPECT_EQ(settings, GetParam().Expected) << GetParam().Assignment;
}

// Setting names and trigger sources are accepted in any case, and an empty source list clears the
// sources. Sources are bits in the order IMM, TIM, EXT, ALRL, ALRH, BUS, USR: USR is 0x40 and EXT
// 0x04, together 0x44. Masks may be decimal or binary, so #B00000011 is 3.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingTest,
    testing::Values(
        TSettingCase{"TriggerSource=IMM,TIM", With([](auto& s) { s.TriggerSource = 3; })},
        TSettingCase{"triggersource=usr,ext", With([](auto& s) { s.TriggerSource = 0x44; })},
        TSettingCase{"TriggerSource=", With([](auto& s) { s.TriggerSource = 0; })},
        TSettingCase{"Count=-5", With([](auto& s) { s.Count = -5; })},
        TSettingCase{"Timer=0.5", With([](auto& s) { s.Timer = 0.5f; })},
        TSettingCase{"ExtRising=#B00000011", With([](auto& s) { s.ExtRising = 3; })},
        TSettingCase{"EXTFALLING=128", With([](auto& s) { s.ExtFalling = 128; })},
        TSettingCase{"AlarmLow=-2.5e0", With([](auto& s) { s.AlarmLow = -2.5f; })},
        TSettingCase{"AlarmHigh=7.5", With([](auto& s) { s.AlarmHigh = 7.5f; })},
        TSettingCase{"AlarmTInt=0.25", With([](auto& s) { s.AlarmTInt = 0.25f; })}));

struct TRefusalCase {
    std::vector<std::string> Assignments;
    const char* Message;
};

class SettingRefusalTest : public testing::TestWithParam<TRefusalCase> {};

TEST_P(SettingRefusalTest, RefusesAllAndChangesNothing) {
    TTriggerSettings settings;
    // A value that is neither the default nor used by a case, so an assignment that took effect
    // before the refusal would show. In the case of Count=7 followed by a bad AlarmLow, Count must
    // still be 77.
    settings.Count = 77;
    const TTriggerSettings before = settings;
    try {
        ApplySettings(settings, GetParam().Assignments);
        // FAIL records the failure and leaves the test, so it is reached only when no exception
        // came.
        FAIL() << "accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, GetParam().Message);
    }
    EXPECT_EQ(settings, before);
}

// The decimal sign is a point, so 1,5 is refused. 1e39 is well formed but beyond a float's largest
// value, about 3.4e38. A mask must fit eight bits, and its binary form needs all eight digits. The
// check for a repeated setting ignores case too.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingRefusalTest,
    testing::Values(
        TRefusalCase{{"Timer=1,5"}, "'1,5' is not a valid floating point value"},
        TRefusalCase{{"Count=7", "AlarmLow=abc"}, "'abc' is not a valid floating point value"},
        TRefusalCase{{"Timer=1e39"}, "'1e39' is not a valid floating point value"},
        TRefusalCase{{"Count=1.5"}, "'1.5' is not a valid integer value"},
        TRefusalCase{{"ExtRising=256"},
                     "'256' is not a digital-input mask (0 to 255, or #B and eight binary digits)"},
        TRefusalCase{{"ExtFalling=#B0000001"},
                     "'#B0000001' is not a digital-input mask (0 to 255, or #B and eight binary "
                     "digits)"},
        TRefusalCase{{"TriggerSource=IMM,FOO"},
                     "'FOO' is not a trigger source (IMM, TIM, EXT, ALRL, ALRH, BUS, USR)"},
        TRefusalCase{{"Timer=1", "timer=2"}, "Timer is given twice"},
        TRefusalCase{{"Timer"}, "'Timer' is not KEY=VALUE"},
        TRefusalCase{{"Speed=1"},
                     "unknown setting 'Speed' (TriggerSource, Count, Timer, "
                     "ExtRising, ExtFalling, AlarmLow, AlarmHigh, AlarmTInt)"}));

TEST(Settings, TextReadsBackAsTheSame) {
    TTriggerSettings s;
    s.TriggerSource = tsIMM | tsTIM;
    s.Count = 100;
    // The values from here on are exact at the decimals printed, two for the times and three for
    // the alarm levels. Others would lose digits in the text and not read back equal.
    s.Timer = 0.5f;
    s.ExtRising = 3;
    s.ExtFalling = 128;
    s.AlarmLow = 2.5f;
    s.AlarmHigh = 7.5f;
    s.AlarmTInt = 0.25f;
    const std::string text = SettingsText(s);
    EXPECT_EQ(text, "TriggerSource=IMM,TIM\nCount=100\nTimer=0.50\nExtRising=#B00000011\n"
                    "ExtFalling=#B10000000\nAlarmLow=2.500\nAlarmHigh=7.500\nAlarmTInt=0.25\n");
    std::vector<std::string> lines;
    // Cuts the text into lines without their line ends, the form in which ApplySettings takes
    // assignments. It relies on the last line being terminated as well.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    TTriggerSettings back;
    ApplySettings(back, lines);
    EXPECT_EQ(back, s);
    // JSON gives the masks as plain numbers and the sources as an array of names, unlike the text
    // form.
    EXPECT_EQ(SettingsJson(s),
              "{\"TriggerSource\":[\"IMM\",\"TIM\"],\"Count\":100,\"Timer\":0.5,\"ExtRising\":3,"
              "\"ExtFalling\":128,\"AlarmLow\":2.5,\"AlarmHigh\":7.5,\"AlarmTInt\":0.25}\n");
}

// The lines are the names and texts that the configuration dialog shares, and read as written.
TEST(Settings, TextIsTheSharedNamesAndTexts) {
    TTriggerSettings s;
    s.TriggerSource = tsUSR;
    s.Count = 7;
    // Large enough to show that the text never turns to an exponent: it must read 1000000.00.
    s.Timer = 1e6f;
    s.ExtFalling = 0x55;
    // Lies exactly halfway between two texts of three decimals. The expected -1.063 shows rounding
    // away from zero, where rounding half to even would give -1.062.
    s.AlarmHigh = -1.0625f;
    std::string expected;
    // Walks the settings by their enumeration values, so the names' order and the order of the
    // printed lines must agree.
    for (int i = 0; i < SettingCount; ++i)
        expected +=
            std::string(SettingNames[i]) + "=" + SettingText(s, static_cast<TSetting>(i)) + "\n";
    EXPECT_EQ(SettingsText(s), expected);
    // Written out, so that a fault in the shared table shows here too.
    EXPECT_EQ(SettingsText(s), "TriggerSource=USR\nCount=7\nTimer=1000000.00\n"
                               "ExtRising=#B00000000\nExtFalling=#B01010101\nAlarmLow=0.000\n"
                               "AlarmHigh=-1.063\nAlarmTInt=0.00\n");
}

// Date and Time are read only when Refusal is null; refused cases leave them empty.
struct TClockCase {
    const char* Text;
    const char* Refusal; // nullptr: accepted
    TDateParts Date;
    TTimeParts Time;
};

class ClockTest : public testing::TestWithParam<TClockCase> {};

TEST_P(ClockTest, ParsesWithinBounds) {
    const TClockCase& c = GetParam();
    if (c.Refusal) {
        try {
            ParseClock(c.Text);
            FAIL() << "accepted " << c.Text;
        } catch (const ERefused& e) {
            EXPECT_EQ(Utf8(e.Message), c.Refusal) << c.Text;
        }
        return;
    }
    const TClockSetting clock = ParseClock(c.Text);
    // Decoding back into parts compares whole numbers, so the test does not depend on how the
    // setting stores a date or time. A fraction of .5 must come out as 500 milliseconds.
    const TDateParts date = DecodeDate(clock.Date);
    const TTimeParts time = DecodeTime(clock.Time);
    EXPECT_EQ(date.Year, c.Date.Year);
    EXPECT_EQ(date.Month, c.Date.Month);
    EXPECT_EQ(date.Day, c.Date.Day);
    EXPECT_EQ(time.Hour, c.Time.Hour);
    EXPECT_EQ(time.Minute, c.Time.Minute);
    EXPECT_EQ(time.Second, c.Time.Second);
    EXPECT_EQ(time.Millisecond, c.Time.Millisecond);
}

// The years 2000 to 2100 are accepted, with both ends tested. The date is judged first: an empty
// text is a bad date, while a good date with no time after it is a bad time. Seconds are required,
// and the fraction has at most three digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, ClockTest,
    testing::Values(
        TClockCase{"2100-12-31 23:59:59.999", nullptr, {2100, 12, 31}, {23, 59, 59, 999}},
        TClockCase{"2000-01-01 00:00:00", nullptr, {2000, 1, 1}, {0, 0, 0, 0}},
        TClockCase{"2008-05-05 13:05:09.5", nullptr, {2008, 5, 5}, {13, 5, 9, 500}},
        TClockCase{"2101-01-01 00:00:00", "Neplatné datum", {}, {}},
        TClockCase{"1999-12-31 23:59:59", "Neplatné datum", {}, {}},
        TClockCase{"2008-02-30 12:00:00", "Neplatné datum", {}, {}},
        TClockCase{"5.5.2008 12:00:00", "Neplatné datum", {}, {}},
        TClockCase{"", "Neplatné datum", {}, {}}, TClockCase{"2008-05-05", "Neplatný čas", {}, {}},
        TClockCase{"2008-05-05 24:00:00", "Neplatný čas", {}, {}},
        TClockCase{"2008-05-05 12:00", "Neplatný čas", {}, {}},
        TClockCase{"2008-05-05 12:00:00.1234", "Neplatný čas", {}, {}}));

// The caller passes the refusal text, so one parser serves both saving and recalling with its own
// message. Banks run from 0 to 3.
TEST(Numbers, BanksAndPositions) {
    EXPECT_EQ(ParseBank("0", BankSaveRefusal), 0);
    EXPECT_EQ(ParseBank("3", BankSaveRefusal), 3);
    for (const char* bad : {"4", "-1", "", "x", "1.0"}) {
        try {
            ParseBank(bad, BankRecallRefusal);
            ADD_FAILURE() << "accepted bank " << bad;
        } catch (const ERefused& e) {
            EXPECT_EQ(Utf8(e.Message), "Neplatná banka pro načtení (0-3)");
        }
    }
    EXPECT_EQ(Utf8(BankSaveRefusal), "Neplatná banka pro uložení (0-3)");
    EXPECT_EQ(ParsePosition("300"), 300);
    EXPECT_EQ(ParsePosition("65535"), 65535);
    // Positions run from 0 to 65535 and must be plain digits, with no sign, exponent or leading
    // space. They are refused as a usage error, while a bad bank raises ERefused.
    for (const char* bad : {"65536", "-1", "", "1e2", " 3"})
        EXPECT_THROW(ParsePosition(bad), EUsage) << bad;
}

TEST(Catalog, ColumnsAsTheDialogShowsThem) {
    TCatalogRecord r{};
    r.RecordCount = 12;
    // Only the low eight bits count: 0x103 shows as IMM,TIM, from 0x03, and the 0x100 in
    // ExtFalling below shows as an empty mask.
    r.TriggerSource = 0x103;
    r.ExtRising = 0x81;
    r.ExtFalling = 0x100;
    r.Timer = 1.5f;
    r.AlarmLow = 2;
    r.AlarmHigh = -0.5f;
    // The table rounds this to 0.13, while the JSON keeps 0.126.
    r.AlarmTInt = 0.126f;
    EXPECT_EQ(CatalogRow(4, r),
              (std::vector<std::string>{"4", "12", "IMM,TIM", "1.50", "#B10000001", "#B00000000",
                                        "2.000", "-0.500", "0.13"}));
    EXPECT_EQ(CatalogText({r}),
              "Index\tRecords\tTrigger\tTimer\tExt Rising\tExt Falling\tAlarm "
              "L\tAlarm H\tAlarm T\n0\t12\tIMM,TIM\t1.50\t#B10000001\t#B00000000\t"
              "2.000\t-0.500\t0.13\n");
    EXPECT_EQ(CatalogJson({r}), "[\n {\"Index\":0,\"RecordCount\":12,\"TriggerSource\":[\"IMM\","
                                "\"TIM\"],\"Timer\":1.5,\"ExtRising\":129,\"ExtFalling\":0,"
                                "\"AlarmLow\":2,\"AlarmHigh\":-0.5,\"AlarmTInt\":0.126}\n]\n");
    // An empty catalog is a bare pair of brackets, without the line breaks that surround records.
    EXPECT_EQ(CatalogJson({}), "[]\n");
}

// The header and the cells are the columns that the catalog dialog shares, and read as written.
TEST(Catalog, TextIsTheSharedColumns) {
    TCatalogRecord r{};
    r.RecordCount = 3;
    r.TriggerSource = 0x60;
    r.ExtFalling = 0x7F;
    r.Timer = 2.5f;
    // Rounds to zero at two decimals, and the expected cell is 0.00 without a minus sign.
    r.AlarmTInt = -0.004f;
    std::string header, row;
    for (int c = 0; c < CatalogColumnCount; ++c) {
        // Tabs stand between columns, and the last column ends the line.
        const char* end = c + 1 < CatalogColumnCount ? "\t" : "\n";
        header += std::string(CatalogColumns[c].Caption) + end;
        row += CatalogColumns[c].Text(r, 0) + end;
    }
    EXPECT_EQ(CatalogText({r}), header + row);
    // Written out, so that a fault in the shared columns shows here too.
    EXPECT_EQ(CatalogText({r}), "Index\tRecords\tTrigger\tTimer\tExt Rising\tExt Falling\tAlarm "
                                "L\tAlarm H\tAlarm T\n0\t3\tBUS,USR\t2.50\t#B00000000\t"
                                "#B01111111\t0.000\t0.000\t0.00\n");
    // An empty catalog still prints its header, so a reader of the table always finds the column
    // names.
    EXPECT_EQ(CatalogText({}), header);
}

TEST(Json, StringsAndNumbers) {
    EXPECT_EQ(JsonString("a\"b\\c\n\x01ž"), "\"a\\\"b\\\\c\\u000a\\u0001ž\"");
    // Prints the short text that stands for the float, not the longer decimal expansion that 0.1f
    // has as a double, 0.10000000149.
    EXPECT_EQ(JsonNumber(0.1f), "0.1");
    // JSON has no notation for infinity or NaN, so both become null and the document stays
    // readable.
    EXPECT_EQ(JsonNumber(std::numeric_limits<float>::infinity()), "null");
    EXPECT_EQ(JsonNumber(std::numeric_limits<float>::quiet_NaN()), "null");
}

TEST(FileNames, PositionAndFirstStamp) {
    TFSData sample{};
    sample.Time = {0x58, 0x59, 0x23, 0x31, 0x12, 0x08, 7};
    // The position is padded to three digits but never cut, so 1234 keeps all four. The hundredths
    // are padded as well, 7 giving .07. With no samples there is no stamp.
    EXPECT_EQ(RecordingFileName(3, {sample}), "003_2008-12-31_23-59-58.07.csv");
    EXPECT_EQ(RecordingFileName(1234, {}), "1234.csv");
}

// The program's download window has the same caption.
TEST(FileNames, DownloadCaptionIsTheWindowsOne) {
    TFSData sample{};
    sample.Time = {0x58, 0x59, 0x23, 0x31, 0x12, 0x08, 7};
    const TRecordingInfo info = DownloadInfo(3, {sample}, "/dev/ttyUSB0", 9600);
    EXPECT_EQ(info.Caption, "DataSet #3 (2008.12.31 23:59:58.07)");
    EXPECT_EQ(info.Caption, DownloadCaption(3, {sample}));
    // Without samples the caption is the position alone, and a position above 65535 is not cut to
    // sixteen bits.
    EXPECT_EQ(DownloadInfo(70000, {}, "COM1", 460800).Caption, "DataSet #70000");
    EXPECT_EQ(info.CatalogIndex, 3);
    EXPECT_EQ(info.Port, "/dev/ttyUSB0");
    EXPECT_EQ(info.BaudRate, 9600);
    EXPECT_EQ(info.Program, std::string("Varnik ") + ProgramVersion);
    EXPECT_EQ(info.Program, RecordingProgram);
}

// Error is the message as thrown, without the program's name in front.
struct TLineCase {
    std::vector<std::string> Args;
    const char* Error; // nullptr: accepted
};

class CommandLineTest : public testing::TestWithParam<TLineCase> {};

TEST_P(CommandLineTest, ParsesOrRefuses) {
    const TLineCase& c = GetParam();
    if (c.Error) {
        try {
            ParseCommandLine(c.Args);
            FAIL() << "accepted";
        } catch (const EUsage& e) {
            EXPECT_EQ(e.Message, c.Error);
        }
    } else {
        EXPECT_NO_THROW(ParseCommandLine(c.Args));
    }
}

// Options are checked against the subcommand, so a known option can still be refused. After -- an
// argument such as -1 is not taken as an option. The clock's date and time may come as one
// argument or two. Asking for help does not excuse an unknown subcommand, but it does lift the
// need for other arguments.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    testing::Values(
        TLineCase{{"frobnicate"}, "unknown subcommand 'frobnicate'"},
        TLineCase{{"catalog", "--jsn"}, "unknown option '--jsn'"},
        TLineCase{{"start", "--yes"}, "option --yes does not go with 'start'"},
        TLineCase{{"config", "set", "--format", "csv", "Timer=1"},
                  "option --format does not go with 'config'"},
        TLineCase{{"start", "--json"}, nullptr},
        TLineCase{{"config", "set", "--json", "Timer=1"}, nullptr},
        TLineCase{{"--json", "--list-ports"}, nullptr},
        TLineCase{{"--all", "d"}, "that option needs a subcommand"},
        TLineCase{{"download"},
                  "too few arguments for 'download'; usage: varnik-cli download N [--format F] "
                  "[-o FILE|-] | download --all FOLDER [--format F]"},
        TLineCase{{"download", "1", "--all", "d"},
                  "too many arguments for 'download'; usage: "
                  "varnik-cli download N [--format F] [-o FILE|-] | download "
                  "--all FOLDER [--format F]"},
        TLineCase{{"download", "-o", "x", "--all", "d"}, "download takes either -o or --all"},
        TLineCase{{"download", "1", "-o"}, "option -o needs a value"},
        TLineCase{{"bank", "store", "1"},
                  "unknown 'bank' action 'store'; usage: varnik-cli bank save N | bank recall N"},
        TLineCase{{"clock", "set"}, "clock set needs \"YYYY-MM-DD HH:MM:SS[.mmm]\""},
        TLineCase{{"clock", "get", "now"}, "clock get takes no arguments"},
        TLineCase{{"--baud", "fast", "start"}, "--baud needs a positive whole number, not 'fast'"},
        TLineCase{{"--port=", "start"}, "--port needs a name"},
        TLineCase{{"--port", "/dev/ttyUSB0", "--baud=9600", "-q", "download", "0", "-o", "-"},
                  nullptr},
        TLineCase{{"send", "--", "-1"}, nullptr},
        TLineCase{{"clock", "set", "2008-05-05", "13:05:09"}, nullptr},
        TLineCase{{"nonsense", "--help"}, "unknown subcommand 'nonsense'"},
        TLineCase{{"erase", "--help"}, nullptr}));

TEST(Help, EverySubcommandHasItsOwn) {
    for (const char* name : {"catalog", "download", "config", "clock", "errors", "bank", "start",
                             "abort", "erase", "send", "query", "help"}) {
        const std::string help = CommandHelp(name);
        EXPECT_EQ(help.rfind(std::string("Usage: varnik-cli [OPTION]... ") + name, 0), 0u) << help;
        EXPECT_NE(help.find("Exit status:"), std::string::npos) << name;
        // The main help is not required to list the help subcommand itself.
        if (std::string(name) != "help") {
            EXPECT_NE(MainHelp().find(std::string("\nvarnik-cli ") + name), std::string::npos)
                << name;
        }
    }
    EXPECT_THROW(CommandHelp("nonsense"), EUsage);
}

// The help speaks of the catalog's columns, the settings and the trigger sources by the names the
// program gives them.
TEST(Help, NamesTheSharedColumnsSettingsAndSources) {
    const std::string catalog = CommandHelp("catalog");
    for (const TCatalogColumn& column : CatalogColumns)
        EXPECT_NE(catalog.find(column.Caption), std::string::npos) << column.Caption;
    const std::string config = CommandHelp("config");
    // The line break, the two spaces and the space after the name tie the match to an entry of its
    // own, so a mention inside a sentence does not count.
    for (const char* name : SettingNames)
        EXPECT_NE(config.find(std::string("\n  ") + name + " "), std::string::npos) << name;
    std::string sources;
    for (const char* token : TriggerTokens)
        sources += (sources.empty() ? "" : ", ") + std::string(token);
    // The sources must appear in the table's order as one list, IMM, TIM and so on. The space at
    // the end rules out a further name joined on by a comma.
    EXPECT_NE(config.find("sources joined by commas: " + sources + " "), std::string::npos);
}

} // namespace
