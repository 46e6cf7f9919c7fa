// The error queue: purge first, at most eight queries, code 0 ends it, lines kept as sent.

#include "ExchangeFixture.h"

#include "protocol/ErrorQueue.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs ReadErrorQueue against a scripted peer that plays the instrument's queue. Each test scripts
// the successive replies to :SYST:ERR?, makes one call, then checks the collected lines, the
// number of queries the peer saw and the progress calls. Together they fix the ways the loop ends:
// a code of zero, the limit of eight queries, or a time-out.
const std::string Caption = "Na\xE8\xEDt\xE1m frontu chyb";

class ErrorQueue : public TExchangeTest {
protected:
    // Replies to the same command are handed out in the order scripted, and the last one is
    // repeated when more queries come.
    void Queue(const std::vector<std::string>& answers) {
        for (const std::string& a : answers)
            Peer.Answer(":SYST:ERR?", a + "\n");
    }

    size_t Queries() const { return Peer.ReceivedLines().size(); }

    TRecordingProgress Progress;
    // Starts with an old entry, so an empty result proves that the call clears the list first.
    std::vector<std::string> Lines{"left over"};
};

TEST_F(ErrorQueue, EmptyQueue) {
    Queue({"0,\"No error\""});
    ReadErrorQueue(Port, Progress, Lines);
    EXPECT_TRUE(Lines.empty());
    EXPECT_EQ(Queries(), 1u);
    // The zero reply is not an error, so no SetPosition is made for it. The 8 is the greatest
    // number of queries.
    EXPECT_EQ(Progress.Calls,
              (std::vector<std::string>{"Start(" + Caption + "," + ProgressText + ",8)", "Close"}));
}

TEST_F(ErrorQueue, ThreeErrorsAsSent) {
    Queue({"-222,\"Data out of range\"", "-113,\"Undefined header\"\r", "+100,\"Odd\"",
           "0,\"No error\""});
    ReadErrorQueue(Port, Progress, Lines);
    EXPECT_EQ(Lines, (std::vector<std::string>{"-222,\"Data out of range\"",
                                               "-113,\"Undefined header\"\r", "+100,\"Odd\""}));
    // Three errors and the zero reply that ends the queue.
    EXPECT_EQ(Queries(), 4u);
    EXPECT_EQ(Progress.Calls, (std::vector<std::string>{
                                  "Start(" + Caption + "," + ProgressText + ",8)", "SetPosition(1)",
                                  "SetPosition(2)", "SetPosition(3)", "Close"}));
}

TEST_F(ErrorQueue, TenErrorsGiveEightQueries) {
    std::vector<std::string> answers;
    for (int i = 1; i <= 10; ++i)
        answers.push_back("-" + std::to_string(100 + i) + ",\"Error " + std::to_string(i) + "\"");
    answers.push_back("0,\"No error\"");
    Queue(answers);
    ReadErrorQueue(Port, Progress, Lines);
    // Errors -101 to -108 are taken; the last two and the zero reply are never asked for.
    EXPECT_EQ(Lines, std::vector<std::string>(answers.begin(), answers.begin() + 8));
    EXPECT_EQ(Queries(), 8u);
    // Index 0 is Start, so index 8 is the eighth position. Using at() makes a shorter list throw
    // instead of being read past its end.
    EXPECT_EQ(Progress.Calls.at(8), "SetPosition(8)");
    EXPECT_EQ(Progress.Calls.back(), "Close");
}

TEST_F(ErrorQueue, UnreadableCodesAreListedAndTheLoopStaysBounded) {
    // Neither a number nor 0: listed; a code of zeros only ends the queue, a huge one does not.
    Queue({"garbage", "", "99999999999999999999,\"Huge\"", " 000,\"No error\""});
    ReadErrorQueue(Port, Progress, Lines);
    // An empty reply counts as an entry, and the leading blank in " 000" does not keep it from
    // ending the queue.
    EXPECT_EQ(Lines, (std::vector<std::string>{"garbage", "", "99999999999999999999,\"Huge\""}));
    EXPECT_EQ(Queries(), 4u);
}

TEST_F(ErrorQueue, EndlessGarbageStopsAtEight) {
    // One scripted reply serves all eight queries, so only the limit can end the loop.
    Queue({"?"});
    ReadErrorQueue(Port, Progress, Lines);
    EXPECT_EQ(Lines, std::vector<std::string>(8, "?"));
    EXPECT_EQ(Queries(), 8u);
}

TEST_F(ErrorQueue, StaleBytesArePurgedFirst) {
    SendStale("-1,\"stale\"\n");
    Queue({"0,\"No error\""});
    ReadErrorQueue(Port, Progress, Lines);
    // Had the stale line been read as the first reply, its code -1 would have put it in the list.
    EXPECT_TRUE(Lines.empty());
}

TEST_F(ErrorQueue, TimeOutKeepsWhatWasReadAndClosesTheProgressWindow) {
    Port.ReadTimeout = 200;
    Peer.Answer(":SYST:ERR?", "-222,\"Data out of range\"\n");
    // Without this entry the -222 reply would be repeated for the second query and no time-out
    // would come.
    Peer.Answer(":SYST:ERR?", ""); // then silence
    EXPECT_EQ(PortErrorOf([&] { ReadErrorQueue(Port, Progress, Lines); }), 9998);
    // Lines go into the caller's vector as they arrive, so the exception does not lose them.
    EXPECT_EQ(Lines, std::vector<std::string>{"-222,\"Data out of range\""});
    EXPECT_EQ(Progress.Calls.back(), "Close");
}

} // namespace
