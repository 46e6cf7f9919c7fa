// Every command of the command index, and the SCPI forms around them, answered through the
// program's port in the formats the program reads: queries, acknowledged commands and refusals.
#include "SimTestUtil.h"
#include "support/SimPort.h"

#include <regex>

namespace {

TSimulatorOptions Frozen() {
    TSimulatorOptions options = TSimPort::Unpaced();
    // A time set by a test therefore reads back to the hundredth, however long the test takes.
    options.RealTime = false; // the clock moves only when a test says so
    return options;
}

// One query and its answer. The answer is a pattern, so a literal dot has to be escaped, as in the
// version number.
struct TQueryCase {
    const char* Command;
    const char* Answer; // a regular expression the whole answer line must match
};

class QueryTest : public ::testing::TestWithParam<TQueryCase> {};

TEST_P(QueryTest, AnswersOneLineInItsFormat) {
    // Each case gets its own simulator, so the settings are the defaults and the error queue
    // starts empty.
    TSimPort sim(Frozen());
    const std::string answer = sim.Query(GetParam().Command);
    EXPECT_TRUE(std::regex_match(answer, std::regex(GetParam().Answer))) << answer;
    // Nothing may follow the line. A second line or a stray byte would be taken by the program as
    // the answer to its next query.
    EXPECT_EQ(sim.Port.InQueue(), 0u);
}

// Dates and times come without leading zeros, and seconds carry at least two decimals. A mnemonic
// is accepted in its short or its full form and nothing between or beyond, so TRIGG is refused. A
// refused query answers with the error line itself in place of a value, so the program still gets
// its one line. :DATA:REC? shows the three stages of checking: a parameter that is missing, one
// that is no number, and one outside the card.
INSTANTIATE_TEST_SUITE_P(
    Index, QueryTest,
    ::testing::Values(
        TQueryCase{"*IDN?", "Varnik simulator,0,1\\.0"}, TQueryCase{":SYST:ERR?", "0,\"No error\""},
        TQueryCase{":SYST:DATE?", "20[0-9]{2},([1-9]|1[0-2]),([1-9]|[12][0-9]|3[01])"},
        TQueryCase{":SYST:TIME?", "([0-9]|1[0-9]|2[0-3]),[1-5]?[0-9],[1-5]?[0-9]\\.[0-9]{2,}"},
        TQueryCase{":TRIG:SOUR?", "TIM"}, TQueryCase{":TRIG:COUN?", "100"},
        TQueryCase{":TRIG:TIM?", "1"}, TQueryCase{":TRIG:EXTR?", "0"},
        TQueryCase{":TRIG:EXTF?", "0"}, TQueryCase{":TRIG:ALAR:LOW?", "2"},
        TQueryCase{":TRIG:ALAR:HIGH?", "8"}, TQueryCase{":TRIG:ALAR:TINT?", "1"},
        // SCPI forms: long mnemonics, any case, the leading colon optional.
        TQueryCase{":trigger:alarm:tinterval?", "1"}, TQueryCase{"TRIG:COUN?", "100"},
        TQueryCase{":SYSTem:ERRor?", "0,\"No error\""},
        TQueryCase{":TRIG:COUN?\r", "100"}, // a carriage return before the line feed is ignored
        TQueryCase{":TRIG:FOO?", "-113,\"Undefined header\""},
        TQueryCase{":TRIGG:COUN?", "-113,\"Undefined header\""},
        TQueryCase{":DATA:CLR?", "-113,\"Undefined header\""},
        TQueryCase{"*IDN? 3", "-108,\"Parameter not allowed\""},
        TQueryCase{":DATA:REC?", "-109,\"Missing parameter\""},
        TQueryCase{":DATA:REC? x,1", "-104,\"Data type error\""},
        TQueryCase{":DATA:REC? 0,1", "-222,\"Data out of range\""})); // the card is empty

// One command, the reply it must get, and a query that shows whether the setting changed or kept
// its old value.
struct TSetCase {
    const char* Command;
    const char* Answer; // "" when accepted, else the error line
    const char* Query;  // asks for the setting afterwards ...
    const char* Value;  // ... which must then read so
};

class SetTest : public ::testing::TestWithParam<TSetCase> {};

TEST_P(SetTest, AcknowledgesOrRefusesAndQueuesTheRefusal) {
    const TSetCase& c = GetParam();
    TSimPort sim(Frozen());
    {
        auto lock = sim.Lock();
        // A fixed time gives the refused clock commands a known value to leave untouched. The
        // braces release the lock before the first query is sent.
        sim.Instrument().SetClock({2030, 7, 15, 10, 20, 30.5});
    }
    EXPECT_EQ(sim.Query(c.Command), c.Answer);
    // A refusal is reported twice, as the direct answer and through the error queue. An accepted
    // command must leave the queue empty.
    EXPECT_EQ(sim.Query(":SYST:ERR?"), *c.Answer ? c.Answer : "0,\"No error\"");
    EXPECT_EQ(sim.Query(c.Query), c.Value);
    // Empty again: reading the error above removed it, and asking for the setting added none.
    EXPECT_EQ(sim.Query(":SYST:ERR?"), "0,\"No error\"");
}

// Sources read back in the instrument's fixed order, whatever the order they were sent in, so
// USR,EXT returns EXT,USR. One bad name or an empty element refuses the whole list, yet an empty
// list after the space is valid and turns all sources off. Numbers read back in their shortest
// form, 0.50 as 0.5. The limits are inclusive: 86400 and -10 pass, 86400.01 and 10.001 do not.
// Twenty nines are out of range, not a type error, although they exceed 64 bits, while nan is a
// type error.
INSTANTIATE_TEST_SUITE_P(
    Trigger, SetTest,
    ::testing::Values(
        TSetCase{":TRIG:SOUR IMM,TIM", "", ":TRIG:SOUR?", "IMM,TIM"},
        TSetCase{":TRIG:SOUR USR,EXT", "", ":TRIG:SOUR?", "EXT,USR"},
        TSetCase{":TRIG:SOUR IMM,TIM,EXT,ALRL,ALRH,BUS,USR", "", ":TRIG:SOUR?",
                 "IMM,TIM,EXT,ALRL,ALRH,BUS,USR"},
        TSetCase{":TRIG:SOUR ", "", ":TRIG:SOUR?", ""},
        TSetCase{":TRIG:SOUR IMM,FOO", "-224,\"Illegal parameter value\"", ":TRIG:SOUR?", "TIM"},
        TSetCase{":TRIG:SOUR IMM,,TIM", "-224,\"Illegal parameter value\"", ":TRIG:SOUR?", "TIM"},
        TSetCase{":TRIG:COUN 250", "", ":TRIG:COUN?", "250"},
        TSetCase{":TRIG:COUN 0", "", ":TRIG:COUN?", "0"},
        TSetCase{":TRIG:COUN -1", OutOfRange, ":TRIG:COUN?", "100"},
        TSetCase{":TRIG:COUN 99999999999999999999", OutOfRange, ":TRIG:COUN?", "100"},
        TSetCase{":TRIG:COUN abc", "-104,\"Data type error\"", ":TRIG:COUN?", "100"},
        TSetCase{":TRIG:COUN", "-109,\"Missing parameter\"", ":TRIG:COUN?", "100"},
        TSetCase{":TRIG:TIM 0.50", "", ":TRIG:TIM?", "0.5"},
        TSetCase{":TRIG:TIM 86400.00", "", ":TRIG:TIM?", "86400"},
        TSetCase{":TRIG:TIM 86400.01", OutOfRange, ":TRIG:TIM?", "1"},
        TSetCase{":TRIG:TIM -0.01", OutOfRange, ":TRIG:TIM?", "1"},
        TSetCase{":TRIG:TIM 1,5", "-104,\"Data type error\"", ":TRIG:TIM?", "1"},
        TSetCase{":TRIG:TIM nan", "-104,\"Data type error\"", ":TRIG:TIM?", "1"},
        TSetCase{":TRIG:EXTR 3", "", ":TRIG:EXTR?", "3"},
        TSetCase{":TRIG:EXTR 255", "", ":TRIG:EXTR?", "255"},
        TSetCase{":TRIG:EXTR 256", OutOfRange, ":TRIG:EXTR?", "0"},
        TSetCase{":TRIG:EXTF 128", "", ":TRIG:EXTF?", "128"},
        TSetCase{":TRIG:EXTF -1", OutOfRange, ":TRIG:EXTF?", "0"},
        TSetCase{":TRIG:ALAR:LOW 2.500", "", ":TRIG:ALAR:LOW?", "2.5"},
        TSetCase{":TRIG:ALAR:LOW -10.000", "", ":TRIG:ALAR:LOW?", "-10"},
        TSetCase{":TRIG:ALAR:HIGH 7.500", "", ":TRIG:ALAR:HIGH?", "7.5"},
        TSetCase{":TRIG:ALAR:HIGH 10.001", OutOfRange, ":TRIG:ALAR:HIGH?", "8"},
        TSetCase{":TRIG:ALAR:TINT 0.25", "", ":TRIG:ALAR:TINT?", "0.25"},
        TSetCase{":TRIG:ALAR:TINT 1e9", OutOfRange, ":TRIG:ALAR:TINT?", "1"}));

INSTANTIATE_TEST_SUITE_P(
    Clock, SetTest,
    ::testing::Values(
        TSetCase{":SYST:DATE 2008,05,05", "", ":SYST:DATE?", "2008,5,5"},
        TSetCase{":SYST:DATE 2024,02,29", "", ":SYST:DATE?", "2024,2,29"},
        TSetCase{":SYST:DATE 2100,12,31", "", ":SYST:DATE?", "2100,12,31"},
        TSetCase{":SYST:DATE 2000,01,01", "", ":SYST:DATE?", "2000,1,1"},
        TSetCase{":SYST:DATE 2026,02,29", OutOfRange, ":SYST:DATE?", "2030,7,15"},
        TSetCase{":SYST:DATE 2101,01,01", OutOfRange, ":SYST:DATE?", "2030,7,15"},
        TSetCase{":SYST:DATE 1999,12,31", OutOfRange, ":SYST:DATE?", "2030,7,15"},
        TSetCase{":SYST:DATE 2026,13,01", OutOfRange, ":SYST:DATE?", "2030,7,15"},
        TSetCase{":SYST:DATE 2026,1", "-109,\"Missing parameter\"", ":SYST:DATE?", "2030,7,15"},
        TSetCase{":SYST:TIME 13,05,09.250", "", ":SYST:TIME?", "13,5,9.25"},
        TSetCase{":SYST:TIME 00,00,00.000", "", ":SYST:TIME?", "0,0,0.00"},
        TSetCase{":SYST:TIME 23,59,59.999", "", ":SYST:TIME?", "23,59,59.99"},
        TSetCase{":SYST:TIME 24,00,00.000", OutOfRange, ":SYST:TIME?", "10,20,30.50"},
        TSetCase{":SYST:TIME 12,60,00.000", OutOfRange, ":SYST:TIME?", "10,20,30.50"},
        TSetCase{":SYST:TIME 12,00,60.000", OutOfRange, ":SYST:TIME?", "10,20,30.50"},
        TSetCase{":SYST:TIME 12,00", "-109,\"Missing parameter\"", ":SYST:TIME?", "10,20,30.50"},
        // Setting the time keeps the date, and setting the date keeps the time.
        TSetCase{":SYST:TIME 01,02,03.000", "", ":SYST:DATE?", "2030,7,15"},
        TSetCase{":SYST:DATE 2001,02,03", "", ":SYST:TIME?", "10,20,30.50"}));

// The banks are 0 to 3, so 4 and -1 are refused. The count serves as a witness here: none of these
// commands, accepted or refused, may move it from its default of 100.
INSTANTIATE_TEST_SUITE_P(
    Banks, SetTest,
    ::testing::Values(
        TSetCase{"*SAV 0", "", ":TRIG:COUN?", "100"}, TSetCase{"*SAV 3", "", ":TRIG:COUN?", "100"},
        TSetCase{"*SAV 4", OutOfRange, ":TRIG:COUN?", "100"},
        TSetCase{"*RCL -1", OutOfRange, ":TRIG:COUN?", "100"},
        TSetCase{"*RCL", "-109,\"Missing parameter\"", ":TRIG:COUN?", "100"},
        TSetCase{"*RCL x", "-104,\"Data type error\"", ":TRIG:COUN?", "100"},
        TSetCase{"*CLS", "", ":TRIG:COUN?", "100"}, TSetCase{":DATA:CLR", "", ":TRIG:COUN?", "100"},
        TSetCase{":INIT", "", ":TRIG:COUN?", "100"}, TSetCase{":ABOR", "", ":TRIG:COUN?", "100"},
        TSetCase{":INIT 1", "-108,\"Parameter not allowed\"", ":TRIG:COUN?", "100"},
        TSetCase{":BOGUS", "-113,\"Undefined header\"", ":TRIG:COUN?", "100"}));

TEST(Commands, AcknowledgedCommandAnswersALoneLineFeed) {
    TSimPort sim;
    sim.Send(":INIT");
    char answer[2] = {};
    sim.Port.Read(answer, 1);
    EXPECT_EQ(answer[0], '\n');
    sim.Port.ReadTimeout = 200; // nothing follows
    // 9998 is the port's code for a read that timed out. The shorter time-out keeps the test
    // quick, as it has to wait the whole of it.
    EXPECT_EQ(PortErrorOf([&] { sim.Port.Read(answer, 1); }), 9998);
    // The raw bytes keep the line feed; the list of lines holds them without it.
    EXPECT_EQ(sim.Sim.ReceivedBytes(), ":INIT\n");
    EXPECT_EQ(sim.Sim.ReceivedLines(), std::vector<std::string>{":INIT"});
}

TEST(Commands, EmptyLineIsIgnored) {
    TSimPort sim;
    sim.Send("");
    // Had the empty line been answered, this query would read that answer in place of the
    // identification. The line is still recorded as received.
    EXPECT_EQ(sim.Query("*IDN?"), "Varnik simulator,0,1.0");
    EXPECT_EQ(sim.Sim.ReceivedLines(), (std::vector<std::string>{"", "*IDN?"}));
}

TEST(Commands, SeveralLinesInOneWriteAreAnsweredInOrder) {
    TSimPort sim;
    // The third line is refused and its error queued, and the fourth asks for that error, so the
    // same text arrives twice. The reads must follow the order of the lines, as the answers carry
    // nothing to tell which command they belong to.
    WriteText(sim.Port, ":TRIG:COUN 7\n:TRIG:COUN?\n:NOPE\n:SYST:ERR?\n");
    EXPECT_EQ(sim.ReadLine(), "");
    EXPECT_EQ(sim.ReadLine(), "7");
    EXPECT_EQ(sim.ReadLine(), "-113,\"Undefined header\"");
    EXPECT_EQ(sim.ReadLine(), "-113,\"Undefined header\"");
}

TEST(Commands, OverlongLineIsRefusedWithoutBeingKept) {
    TSimPort sim;
    EXPECT_EQ(sim.Query(":TRIG:SOUR " + std::string(100000, 'A')), "-223,\"Too much data\"");
    // The right answer here shows that the rest of the long line was thrown away up to its line
    // feed and not taken as further commands. The refusal is queued once, like any other.
    EXPECT_EQ(sim.Query(":SYST:ERR?"), "-223,\"Too much data\"");
    EXPECT_EQ(sim.Query(":TRIG:SOUR?"), "TIM");
}

TEST(Commands, AllByteValuesInALineDoNotUpsetTheInterpreter) {
    TSimPort sim;
    std::string line;
    // The line feed is left out because it would end the line early. The zero byte comes first and
    // must not cut the line short, and the carriage return sits in the middle, where it does not
    // end the line either.
    for (int b = 0; b < 256; ++b)
        if (b != '\n')
            line += char(b);
    EXPECT_EQ(sim.Query(line), "-113,\"Undefined header\"");
    EXPECT_EQ(sim.Query("*IDN?"), "Varnik simulator,0,1.0");
}

TEST(Commands, CannedAnswerIsSentAsGiven) {
    TSimPort sim;
    {
        auto lock = sim.Lock();
        // Keyed by the command as sent. The answer brings its own line ending, which is why the
        // second one still shows its carriage return after Query has taken off the line feed.
        sim.Instrument().CannedAnswers[":TRIG:EXTR?"] = "300\n";
        sim.Instrument().CannedAnswers[":SYST:ERR?"] = "-100,\"Command error\"\r\n";
    }
    EXPECT_EQ(sim.Query(":TRIG:EXTR?"), "300");
    EXPECT_EQ(sim.Query(":SYST:ERR?"), "-100,\"Command error\"\r");
    // Commands without an entry are answered by the instrument as usual.
    EXPECT_EQ(sim.Query(":TRIG:EXTF?"), "0");
}

} // namespace
