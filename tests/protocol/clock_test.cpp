// The instrument clock: the two set commands with their fields and widths, and the poll's two
// queries with the text they make.

#include "ExchangeFixture.h"

#include "protocol/Clock.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Drives the clock commands over a port whose far end is a scripted peer. Each test first
// registers the reply to an exact command line, then makes the call and compares the lines the
// peer received. An empty reply line accepts a set command, and other text is thrown as the
// message. The poll sends two queries and turns both replies into one text, or returns false.
class Clock : public TExchangeTest {};

TEST_F(Clock, TimeCarriesHourMinuteSecondAndMilliseconds) {
    Peer.Answer(":SYST:TIME 13,05,09.250", "\n");
    // The date part of the value is ignored.
    SetInstrumentTime(Port, EncodeDate(2008, 5, 5) + EncodeTime(13, 5, 9, 250));
    EXPECT_EQ(Peer.ReceivedLines(), std::vector<std::string>{":SYST:TIME 13,05,09.250"});
}

TEST_F(Clock, DateCarriesYearMonthDay) {
    Peer.Answer(":SYST:DATE 2008,05,05", "\n");
    // The time of day is ignored, even late in the evening.
    SetInstrumentDate(Port, EncodeDate(2008, 5, 5) + EncodeTime(23, 59, 59, 0));
    EXPECT_EQ(Peer.ReceivedLines(), std::vector<std::string>{":SYST:DATE 2008,05,05"});
}

TEST_F(Clock, MidnightAndLastMillisecond) {
    Peer.Answer(":SYST:TIME 00,00,00.000", "\n");
    Peer.Answer(":SYST:TIME 23,59,59.999", "\n");
    Peer.Answer(":SYST:DATE 2100,12,31", "\n");
    // A bare date has a zero fraction, which is midnight.
    SetInstrumentTime(Port, EncodeDate(2000, 1, 1));
    // The seconds must print as 59.999; rounding to fewer digits would give 60.
    SetInstrumentTime(Port, EncodeTime(23, 59, 59, 999));
    SetInstrumentDate(Port, EncodeDate(2100, 12, 31));
    EXPECT_EQ(Peer.ReceivedLines(),
              (std::vector<std::string>{":SYST:TIME 00,00,00.000", ":SYST:TIME 23,59,59.999",
                                        ":SYST:DATE 2100,12,31"}));
}

TEST_F(Clock, RefusalIsThrownWithTheInstrumentsLine) {
    Peer.Answer(":SYST:DATE 2008,05,05", "-222,\"Data out of range\"\n");
    EXPECT_EQ(MessageOf([&] { SetInstrumentDate(Port, EncodeDate(2008, 5, 5)); }),
              "-222,\"Data out of range\"");
}

// Date and Time are the raw replies without their line feed. Text counts only when Parsed is true.
struct TPollCase {
    const char* Name;
    std::string Date, Time;
    bool Parsed;
    std::string Text;
};

// GoogleTest finds this by argument lookup and prints the case name in its reports.
void PrintTo(const TPollCase& c, std::ostream* os) {
    *os << c.Name;
}

// Clock already derives from Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class ClockPoll : public Clock, public ::testing::WithParamInterface<TPollCase> {};

TEST_P(ClockPoll, FormatsTheAnswers) {
    const TPollCase& c = GetParam();
    Peer.Answer(":SYST:DATE?", c.Date + "\n");
    Peer.Answer(":SYST:TIME?", c.Time + "\n");
    std::string text = "before";
    EXPECT_EQ(ReadInstrumentClock(Port, text), c.Parsed);
    // A reply that does not parse must leave the caller's text as it was.
    EXPECT_EQ(text, c.Parsed ? c.Text : "before");
    // Both queries go out, in this order, whatever the answers.
    EXPECT_EQ(Peer.ReceivedLines(), (std::vector<std::string>{":SYST:DATE?", ":SYST:TIME?"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClockPoll,
    ::testing::Values(
        TPollCase{"Example", "2008,5,17", "13,5,9.25", true, "2008.05.17 13.05.09.25"},
        TPollCase{"CarriageReturns", "2008,5,17\r", "13,5,9.25\r", true, "2008.05.17 13.05.09.25"},
        TPollCase{"WholeSecondsPadded", "2026,12,1", "0,0,0", true, "2026.12.01 00.00.00.00"},
        TPollCase{"SecondsRounded", "2026,1,1", "23,59,59.996", true, "2026.01.01 23.59.60.00"},
        TPollCase{"BlanksBeforeNumbers", " 2026, 1, 2", " 3, 4, 5.5", true,
                  "2026.01.02 03.04.05.50"},
        TPollCase{"DateCutShort", "2026,1", "3,4,5", false, ""},
        TPollCase{"TimeCutShort", "2026,1,2", "3,4", false, ""},
        TPollCase{"Garbage", "-113,\"Undefined header\"", "x", false, ""},
        TPollCase{"BlankBeforeComma", "2026 ,1,2", "3,4,5", false, ""},
        TPollCase{"Empty", "", "", false, ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST_F(Clock, SilentInstrumentThrows) {
    // No reply is scripted, so the call has to wait this out; the fixture's 1000 would only slow
    // the test.
    Port.ReadTimeout = 200;
    std::string text = "before";
    EXPECT_EQ(PortErrorOf([&] { ReadInstrumentClock(Port, text); }), 9998);
    EXPECT_EQ(text, "before");
}

} // namespace
