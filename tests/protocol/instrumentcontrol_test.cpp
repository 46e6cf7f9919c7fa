// Banks under the progress window, acquisition start and abort, and the card erase's purge.

#include "ExchangeFixture.h"

#include "protocol/InstrumentControl.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Checks the bank commands, acquisition start and abort, and the card erase against a scripted
// peer. Each function sends one line and waits for its acknowledgement: a lone line feed is
// success, other text is thrown as the message. The two bank functions also open a progress
// window, whose recorded calls must end in Close whether the command succeeds, is refused or times
// out.
class InstrumentControl : public TExchangeTest {
protected:
    TRecordingProgress Progress;
};

TEST_F(InstrumentControl, SaveBank) {
    Peer.Answer("*SAV 3", "\n");
    SaveSettingsBank(Port, Progress, 3);
    EXPECT_EQ(Peer.ReceivedBytes(), "*SAV 3\n");
    // The literal is split after \xE1 because a hex escape takes every hex digit that follows, and
    // the next letter, d, is one.
    EXPECT_EQ(Progress.Calls, (std::vector<std::string>{"Start(Ukl\xE1"
                                                        "d\xE1m nastaven\xED," +
                                                            ProgressText + ",100)",
                                                        "Close"}));
}

TEST_F(InstrumentControl, RecallBank) {
    Peer.Answer("*RCL 0", "\n");
    RecallSettingsBank(Port, Progress, 0);
    EXPECT_EQ(Peer.ReceivedBytes(), "*RCL 0\n");
    EXPECT_EQ(Progress.Calls,
              (std::vector<std::string>{
                  "Start(Na\xE8\xEDt\xE1m nastaven\xED," + ProgressText + ",100)", "Close"}));
}

TEST_F(InstrumentControl, RefusedBankClosesTheProgressWindow) {
    Peer.Answer("*RCL 2", "-222,\"Data out of range\"\n");
    EXPECT_EQ(MessageOf([&] { RecallSettingsBank(Port, Progress, 2); }),
              "-222,\"Data out of range\"");
    EXPECT_EQ(Progress.Calls.back(), "Close");
    // The second way to fail: *SAV 1 has no scripted answer, so the wait for the acknowledgement
    // runs out, and the window must be closed on this path too.
    Port.ReadTimeout = 200;
    EXPECT_EQ(PortErrorOf([&] { SaveSettingsBank(Port, Progress, 1); }), 9998);
    EXPECT_EQ(Progress.Calls.back(), "Close");
}

TEST_F(InstrumentControl, StartAndAbort) {
    Peer.Answer(":INIT", "\n");
    Peer.Answer(":ABOR", "-200,\"Not running\"\n");
    StartAcquisition(Port);
    EXPECT_EQ(MessageOf([&] { AbortAcquisition(Port); }), "-200,\"Not running\"");
    EXPECT_EQ(Peer.ReceivedBytes(), ":INIT\n:ABOR\n");
}

TEST_F(InstrumentControl, EraseDiscardsWhatWaitsBeforeIt) {
    // Without the purge this stale line would be taken as the erase's refusal.
    SendStale("-410,\"Query interrupted\"\n");
    Peer.Answer(":DATA:CLR", "\n");
    EraseCard(Port);
    EXPECT_EQ(Peer.ReceivedLines(), std::vector<std::string>{":DATA:CLR"});
    // The acknowledgement was consumed as well, so the next exchange starts with an empty input.
    EXPECT_EQ(Port.InQueue(), 0u);
}

TEST_F(InstrumentControl, RefusedEraseThrowsTheLine) {
    Peer.Answer(":DATA:CLR", "-250,\"Mass storage error\"\n");
    EXPECT_EQ(MessageOf([&] { EraseCard(Port); }), "-250,\"Mass storage error\"");
}

} // namespace
