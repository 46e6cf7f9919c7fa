// Answer lines against a hostile instrument on the in-memory line: a line that never ends, as a
// flood or as a drip, fails with its message within its bound, leaves the line purged, and the
// next exchange works. Also the purge's wait for quiet, measured on the line's own clock.

#include "protocol/CommandChannel.h"
#include "protocol/ErrorQueue.h"
#include "protocol/InstrumentControl.h"
#include "protocol/Progress.h"
#include "serial/MemoryLine.h"
#include "serial/uComPort.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using TMs = std::chrono::milliseconds;

template <class F> std::string MessageOf(F action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message;
    }
    return "(nothing thrown)";
}

TMs Elapsed(TMemoryLine& line, ILine::TClock::time_point since) {
    return std::chrono::duration_cast<TMs>(line.Now() - since);
}

// Answers each line written with `answer`, once the hostile stream has stopped.
void AnswerEveryLine(TMemoryLine& line, const std::string& answer) {
    line.OnWrite = [&line, answer](std::string_view written) {
        if (written.find('\n') != std::string_view::npos)
            line.Arrive(answer);
    };
}

TEST(AnswerBounds, FloodWithoutLineFeedEndsAtTheLengthBound) {
    TMemoryLine line;
    line.ReadTimeout = 1000;
    // About 460800 baud: 46 bytes a millisecond.
    line.Stream(std::string(46, 'x'), TMs(1));
    const auto start = line.Now();
    EXPECT_EQ(MessageOf([&] { SendCommand(line, ":INIT", true); }), AnswerTooLongMessage);
    // The line was taken up to the bound and then purged, not stored whole.
    EXPECT_GE(line.Taken, MaxAnswerLine);
    // Reaching the bound takes 1.4 s at this rate; the purge then gives up after one time-out.
    EXPECT_LE(Elapsed(line, start), TMs(1500 + 1000 + 50));

    line.Stream("", TMs(1));
    line.Purge(true, true);
    AnswerEveryLine(line, "\n");
    EXPECT_NO_THROW(SendCommand(line, ":INIT", true));
    EXPECT_EQ(line.InQueue(), 0u);
}

TEST(AnswerBounds, DripWithoutLineFeedEndsAtTheTimeBound) {
    TMemoryLine line;
    line.ReadTimeout = 1000;
    line.Stream("7", TMs(500));
    TNullProgress progress;
    std::vector<std::string> lines;
    const auto start = line.Now();
    EXPECT_EQ(MessageOf([&] { ReadErrorQueue(line, progress, lines); }), AnswerTooSlowMessage);
    const TMs elapsed = Elapsed(line, start);
    // Past the bound of two time-outs by less than one byte's interval and the purge's quiet.
    EXPECT_GE(elapsed, TMs(AnswerLineTime * 1000));
    EXPECT_LE(elapsed, TMs(AnswerLineTime * 1000 + 500 + 50));
    EXPECT_EQ(line.Sent, ":SYST:ERR?\n");

    line.Stream("", TMs(1));
    AnswerEveryLine(line, "0,\"No error\"\n");
    EXPECT_NO_THROW(ReadErrorQueue(line, progress, lines));
    EXPECT_TRUE(lines.empty());
}

struct TLengthCase {
    size_t Length;
    bool Taken;
};

class AnswerLength : public testing::TestWithParam<TLengthCase> {};

TEST_P(AnswerLength, LinesUpToTheBoundAreTakenWhole) {
    TMemoryLine line;
    const std::string answer(GetParam().Length, 'a');
    line.Arrive(answer + "\nnext\n");
    if (GetParam().Taken) {
        EXPECT_EQ(Query(line, ":SYST:ERR?"), answer);
        EXPECT_EQ(ReadAnswer(line), "next");
    } else {
        EXPECT_EQ(MessageOf([&] { Query(line, ":SYST:ERR?"); }), AnswerTooLongMessage);
        EXPECT_EQ(line.InQueue(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, AnswerLength,
                         testing::Values(TLengthCase{0, true}, TLengthCase{MaxAnswerLine, true},
                                         TLengthCase{MaxAnswerLine + 1, false},
                                         TLengthCase{3 * MaxAnswerLine, false}));

TEST(AnswerBounds, SlowButFinishedAnswerWithinTheBoundIsTaken) {
    TMemoryLine line;
    line.ReadTimeout = 1000;
    // Nearly a time-out for the first byte, and the rest just inside the bound.
    line.ArriveAfter(TMs(900), "-1");
    line.ArriveAfter(TMs(1900), "00\n");
    EXPECT_EQ(ReadAnswer(line), "-100");
}

TEST(PurgeLineQuiet, WaitsOutAnAnswerStillArriving) {
    TMemoryLine line;
    line.ReadTimeout = 1000;
    line.Arrive("stale");
    for (int i = 1; i <= 10; ++i)
        line.ArriveAfter(TMs(5 * i), "tail");
    const auto start = line.Now();
    PurgeLine(line);
    // The last piece came at 50 ms; then a quiet time, as long as a read waits for a byte.
    EXPECT_GE(Elapsed(line, start), TMs(1050));
    EXPECT_LE(Elapsed(line, start), TMs(1055));
    line.Arrive("fresh\n");
    EXPECT_EQ(ReadAnswer(line), "fresh");
}

TEST(PurgeLineQuiet, GivesUpAfterTwoTimeOutsOnAnEndlessStream) {
    TMemoryLine line;
    line.ReadTimeout = 300;
    line.Arrive("z");
    line.Stream("z", TMs(2));
    const auto start = line.Now();
    PurgeLine(line);
    EXPECT_GE(Elapsed(line, start), TMs(600));
    EXPECT_LE(Elapsed(line, start), TMs(602));
}

// Nothing waiting: the line is purged and used at once, with no wait for quiet.
TEST(PurgeLineQuiet, CostsNoWaitOnAQuietLine) {
    TMemoryLine line;
    line.ReadTimeout = 300;
    line.ArriveAfter(TMs(5), "late\n");
    const auto start = line.Now();
    PurgeLine(line);
    EXPECT_EQ(Elapsed(line, start), TMs(0));
}

TEST(PurgeLineQuiet, EraseDropsStaleBytesBeforeItsAcknowledgement) {
    TMemoryLine line;
    line.Arrive("-200,\"stale\"\n");
    AnswerEveryLine(line, "\n");
    EXPECT_NO_THROW(EraseCard(line));
    EXPECT_EQ(line.Sent, ":DATA:CLR\n");
}

} // namespace
