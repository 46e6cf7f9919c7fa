// The trigger settings: reading the eight replies (and what a reply that does not convert leaves)
// and writing the eight set commands in order, each acknowledged.

#include "ExchangeFixture.h"

#include "protocol/Trigger.h"
#include "protocol/varnik.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs ReadTriggerConfig and WriteTriggerConfig against a scripted peer. A test first registers
// with Peer.Answer the reply to each expected line, then makes the call on Port, and last compares
// Peer.ReceivedLines with the exact list that should have gone out. Queries and WrittenExample are
// the reference lists, and their order is part of what is checked. The parameterised cases start
// from known settings, so a field the read leaves alone differs from one it sets to 0.
const std::vector<std::string> Queries = {":TRIG:SOUR?",      ":TRIG:COUN?",     ":TRIG:TIM?",
                                          ":TRIG:EXTR?",      ":TRIG:EXTF?",     ":TRIG:ALAR:LOW?",
                                          ":TRIG:ALAR:HIGH?", ":TRIG:ALAR:TINT?"};

class Trigger : public TExchangeTest {
protected:
    // Scripts the eight replies, in the order of the queries.
    void Reply(const std::vector<std::string>& replies) {
        // The loop runs over Queries, so replies must hold at least as many entries. The line feed
        // is added here: "0.5\r" travels as "0.5\r\n".
        for (size_t i = 0; i < Queries.size(); ++i)
            Peer.Answer(Queries[i], replies[i] + "\n");
    }

    // A bare line feed is an empty reply, which the write takes as acceptance; RefusalStopsTheRest
    // shows that a reply with text becomes the exception's message.
    void AcknowledgeAll(const std::vector<std::string>& commands) {
        for (const std::string& c : commands)
            Peer.Answer(c, "\n");
    }

    TTriggerSettings Settings;
};

TEST_F(Trigger, ReadsTheEightReplies) {
    Reply({"IMM,TIM", "100", "0.5", "3", "128", "2.5", "7.5", "0.25"});
    ReadTriggerConfig(Port, Settings);
    // The fractions in this test are exact in binary, so the float comparisons below need no
    // tolerance.
    EXPECT_EQ(Settings.TriggerSource, tsIMM | tsTIM);
    EXPECT_EQ(Settings.Count, 100);
    EXPECT_EQ(Settings.Timer, 0.5f);
    EXPECT_EQ(Settings.ExtRising, 3);
    EXPECT_EQ(Settings.ExtFalling, 128);
    EXPECT_EQ(Settings.AlarmLow, 2.5f);
    EXPECT_EQ(Settings.AlarmHigh, 7.5f);
    EXPECT_EQ(Settings.AlarmTInt, 0.25f);
    // The whole list is compared, so an extra, missing or repeated query fails too.
    EXPECT_EQ(Peer.ReceivedLines(), Queries);
}

// Replies that do not convert cleanly. Starting values are set so that "unchanged" is visible.
struct TOddReplies {
    // Becomes the last part of the test name, so it must be unique and made of characters
    // googletest accepts there.
    const char* Name;
    std::vector<std::string> Replies;
    TTriggerSettings Expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TOddReplies; without it a failure would dump the raw bytes of the case.
void PrintTo(const TOddReplies& c, std::ostream* os) {
    *os << c.Name;
}

// No field is 0, so a zeroed field cannot pass for an untouched one. Several cases send these same
// values as replies, such as "7" and "1.5", so a change here must be made there as well.
TTriggerSettings Start() {
    TTriggerSettings s;
    s.TriggerSource = tsBUS;
    s.Count = 7;
    s.Timer = 1.5f;
    s.ExtRising = 9;
    s.ExtFalling = 9;
    s.AlarmLow = -1;
    s.AlarmHigh = 11;
    s.AlarmTInt = 0.75f;
    return s;
}

// Applies the change to a fresh Start(), so a case lists just the fields that differ. The
// parameter is a plain function pointer, so the lambdas cannot capture.
TTriggerSettings With(void (*change)(TTriggerSettings&)) {
    TTriggerSettings s = Start();
    change(s);
    return s;
}

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class TriggerReplies : public Trigger, public ::testing::WithParamInterface<TOddReplies> {};

TEST_P(TriggerReplies, Convert) {
    const TOddReplies& c = GetParam();
    Settings = Start();
    Reply(c.Replies);
    ReadTriggerConfig(Port, Settings);
    const TTriggerSettings& e = c.Expected;
    EXPECT_EQ(Settings.TriggerSource, e.TriggerSource);
    EXPECT_EQ(Settings.Count, e.Count);
    EXPECT_EQ(Settings.Timer, e.Timer);
    EXPECT_EQ(Settings.ExtRising, e.ExtRising);
    EXPECT_EQ(Settings.ExtFalling, e.ExtFalling);
    EXPECT_EQ(Settings.AlarmLow, e.AlarmLow);
    EXPECT_EQ(Settings.AlarmHigh, e.AlarmHigh);
    EXPECT_EQ(Settings.AlarmTInt, e.AlarmTInt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TriggerReplies,
    ::testing::Values(
        // The masks keep the low 8 bits of the leading integer: 300 is 44.
        TOddReplies{"MaskAbove255",
                    {"BUS", "7", "1.5", "300", "256", "-1", "11", "0.75"},
                    With([](TTriggerSettings& s) {
                        s.ExtRising = 44;
                        // 256 is 0x100, whose low 8 bits are all 0.
                        s.ExtFalling = 0;
                    })},
        // Nothing converts: the sources and masks are 0, the count and the numbers stay.
        TOddReplies{"NothingConverts",
                    {"", "abc", "x", "none", "", "low", "1,5", "-"},
                    With([](TTriggerSettings& s) {
                        // "1,5" is refused as a whole, not read up to the comma, so AlarmHigh
                        // keeps 11; "abc" leaves Count at 7.
                        s.TriggerSource = 0;
                        s.ExtRising = 0;
                        s.ExtFalling = 0;
                    })},
        // The count reads like "%u": blanks first, then digits, anything after them ignored.
        TOddReplies{"CountLeadingNumber",
                    {"USR,EXT", "  42 measurements", "1.5", "9", "9", "-1", "11", "0.75"},
                    With([](TTriggerSettings& s) {
                        s.TriggerSource = tsUSR | tsEXT;
                        s.Count = 42;
                    })},
        // A count beyond int32 keeps its low 32 bits, as the unsigned conversion stores it.
        TOddReplies{"CountWraps",
                    {"BUS", "4294967295", "1.5", "9", "9", "-1", "11", "0.75"},
                    With([](TTriggerSettings& s) { s.Count = -1; })},
        // The numbers must be the whole reply and fit a float; otherwise they stay.
        TOddReplies{"NumbersWholeText",
                    {"BUS", "7", "0.5\r", "12abc", "9", "2.5 V", "1e39", "1e-3"},
                    With([](TTriggerSettings& s) {
                        // A mask takes the leading 12 of "12abc", but "2.5 V" leaves AlarmLow at
                        // -1, and the carriage return after 0.5 is enough to keep Timer at 1.5.
                        s.ExtRising = 12;
                        s.AlarmTInt = 0.001f;
                    })},
        TOddReplies{"SignedNumbers",
                    {"BUS", "+8", "+0.5", "9", "9", "-2.5", "-0", "5E-1"},
                    With([](TTriggerSettings& s) {
                        s.Count = 8;
                        s.Timer = 0.5f;
                        s.AlarmLow = -2.5f;
                        s.AlarmHigh = -0.0f;
                        s.AlarmTInt = 0.5f;
                    })}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST_F(Trigger, SilentInstrumentFailsTheRead) {
    Port.ReadTimeout = 200;
    Peer.Answer(":TRIG:SOUR?", "IMM\n");
    EXPECT_EQ(PortErrorOf([&] { ReadTriggerConfig(Port, Settings); }), 9998);
    // The second query has no scripted answer and times out; the list ending there shows that the
    // later queries are not sent.
    EXPECT_EQ(Peer.ReceivedLines(), (std::vector<std::string>{":TRIG:SOUR?", ":TRIG:COUN?"}));
}

// ExampleTrigger() as it is sent: the timer and TINT with two decimals, the alarm limits with
// three.
const std::vector<std::string> WrittenExample = {
    ":TRIG:SOUR IMM,TIM", ":TRIG:COUN 100",       ":TRIG:TIM 0.50",        ":TRIG:EXTR 3",
    ":TRIG:EXTF 128",     ":TRIG:ALAR:LOW 2.500", ":TRIG:ALAR:HIGH 7.500", ":TRIG:ALAR:TINT 0.25"};

TEST_F(Trigger, WritesTheEightCommandsInOrder) {
    AcknowledgeAll(WrittenExample);
    WriteTriggerConfig(Port, ExampleTrigger());
    EXPECT_EQ(Peer.ReceivedLines(), WrittenExample);
}

TEST_F(Trigger, WritesWhatWasReadBackUnchanged) {
    // The text may differ although the value is the same: "0.5" is read and "0.50" is written.
    Reply({"IMM,TIM", "100", "0.5", "3", "128", "2.5", "7.5", "0.25"});
    AcknowledgeAll(WrittenExample);
    ReadTriggerConfig(Port, Settings);
    WriteTriggerConfig(Port, Settings);
    std::vector<std::string> expected = Queries;
    expected.insert(expected.end(), WrittenExample.begin(), WrittenExample.end());
    EXPECT_EQ(Peer.ReceivedLines(), expected);
}

TEST_F(Trigger, EdgeValuesAreFormatted) {
    TTriggerSettings s;
    // With no source selected the command is still sent, ending in the blank after SOUR.
    s.TriggerSource = 0;
    s.Count = -5;
    s.Timer = 0.126f;
    s.ExtRising = 255;
    s.ExtFalling = 0;
    // Rounds to zero at three decimals. The expected text is 0.000, where a plain "%.3f" would
    // give -0.000.
    s.AlarmLow = -0.0004f;
    s.AlarmHigh = 10;
    s.AlarmTInt = 0.1f;
    const std::vector<std::string> expected = {
        ":TRIG:SOUR ",  ":TRIG:COUN -5",        ":TRIG:TIM 0.13",         ":TRIG:EXTR 255",
        ":TRIG:EXTF 0", ":TRIG:ALAR:LOW 0.000", ":TRIG:ALAR:HIGH 10.000", ":TRIG:ALAR:TINT 0.10"};
    AcknowledgeAll(expected);
    WriteTriggerConfig(Port, s);
    EXPECT_EQ(Peer.ReceivedLines(), expected);
}

TEST_F(Trigger, RefusalStopsTheRest) {
    // The commands after the refused one are scripted as well, so a write that went on would show
    // up in the received lines.
    for (const std::string& c : WrittenExample)
        Peer.Answer(c, c == ":TRIG:EXTR 3" ? "-222,\"Data out of range\"\n" : "\n");
    EXPECT_EQ(MessageOf([&] { WriteTriggerConfig(Port, ExampleTrigger()); }),
              "-222,\"Data out of range\"");
    // The first four lines include the refused command itself.
    EXPECT_EQ(Peer.ReceivedLines(),
              std::vector<std::string>(WrittenExample.begin(), WrittenExample.begin() + 4));
}

} // namespace
