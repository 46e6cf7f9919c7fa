// The command channel: sending and acknowledging command lines, block headers and the shared
// block transfer (purge, header, pieces, trailer, progress).

#include "ExchangeFixture.h"

#include "protocol/CommandChannel.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs the command and block functions against a scripted peer at the far end of a port. A test
// scripts with Peer.Answer what comes back for a command line, calls the function under test, then
// checks the bytes or lines the peer received. Reading once more with ReadUntil shows that a call
// took its own reply and left the bytes behind it. Failures are compared by exception text through
// MessageOf, or by port error code through PortErrorOf. Header parsing is driven by a table of
// cases, while the block transfer tests record both callbacks and the progress calls.
class CommandChannel : public TExchangeTest {};

TEST_F(CommandChannel, AcknowledgedCommandSendsTheLineAndAcceptsALoneLineFeed) {
    Peer.Answer(":INIT", "\n");
    SendCommand(Port, ":INIT", true);
    // The command goes out with a single line feed as its end and no carriage return.
    EXPECT_EQ(Peer.ReceivedBytes(), ":INIT\n");
    // The acknowledgement was consumed and nothing more.
    Peer.Answer(":ABOR", "\n");
    SendCommand(Port, ":ABOR", true);
    EXPECT_EQ(Peer.ReceivedBytes(), ":INIT\n:ABOR\n");
}

TEST_F(CommandChannel, ErrorLineIsThrownAsTheMessage) {
    Peer.Answer(":INIT", "-200,\"Execution error\"\r\n");
    // Only the line feed ends a reply, so the carriage return before it stays in the message.
    EXPECT_EQ(MessageOf([&] { SendCommand(Port, ":INIT", true); }), "-200,\"Execution error\"\r");
    // The line feed was taken with the line: the next acknowledgement is read cleanly.
    Peer.Answer(":ABOR", "\n");
    SendCommand(Port, ":ABOR", true);
}

TEST_F(CommandChannel, WithoutCheckNothingIsRead) {
    Peer.Answer(":TRIG:COUN?", "100\n");
    SendCommand(Port, ":TRIG:COUN?", false);
    // The reply must still be in the port. Had SendCommand read it in spite of the false, this
    // read would find nothing.
    EXPECT_EQ(ReadUntil(Port, "\n"), "100");
    EXPECT_EQ(Peer.ReceivedLines(), std::vector<std::string>{":TRIG:COUN?"});
}

TEST_F(CommandChannel, SilentInstrumentTimesOutTheAcknowledgement) {
    Port.ReadTimeout = 200;
    // No answer is scripted, so the call can end only through the read time-out, which shows as
    // port error 9998. The small limit set above keeps the wait short.
    EXPECT_EQ(PortErrorOf([&] { SendCommand(Port, ":INIT", true); }), 9998);
}

TEST_F(CommandChannel, QueryReturnsTheLineWithItsCarriageReturn) {
    Peer.Answer(":SYST:DATE?", "2008,5,17\r\n");
    EXPECT_EQ(Query(Port, ":SYST:DATE?"), "2008,5,17\r");
}

// A header as sent, what ReadBlockHeader makes of it, and what must still be waiting after it.
struct THeaderCase {
    // Also becomes the suffix of the generated test name, so it must be unique and hold only
    // letters, digits and underscores.
    const char* Name;
    std::string Bytes;
    int32_t Length;    // when Error is empty
    // Empty selects the success branch of the test; otherwise Length is not looked at.
    std::string Error; // the expected message
    std::string Rest;  // the bytes left unread, before the sentinel line feed
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// THeaderCase. Reports then show the name of the case.
void PrintTo(const THeaderCase& c, std::ostream* os) {
    *os << c.Name;
}

class BlockHeader : public TExchangeTest, public ::testing::WithParamInterface<THeaderCase> {};

TEST_P(BlockHeader, ReadsExactlyTheHeader) {
    const THeaderCase& c = GetParam();
    // The extra line feed ends the last ReadUntil even when Rest is empty. A header read that took
    // one byte too many would swallow it.
    Peer.Send(c.Bytes + "\n");
    if (c.Error.empty()) {
        EXPECT_EQ(ReadBlockHeader(Port), c.Length);
    } else {
        EXPECT_EQ(MessageOf([&] { ReadBlockHeader(Port); }), c.Error);
    }
    // Checked after a refusal too, which pins how much a bad header uses up: of "X3120" the two
    // bytes "X3" are gone and "120" waits.
    EXPECT_EQ(ReadUntil(Port, "\n"), c.Rest);
}

// The accented letters are single bytes given as escapes, so the comparison does not hang on the
// encoding of the source. The line feed at the end belongs to the message.
const std::string Invalid = "Neplatn\xE1 hlavi\xE8ka bloku dat\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockHeader,
    ::testing::Values(
        THeaderCase{"ThreeDigits", "#3120", 120, "", ""}, THeaderCase{"OneDigit", "#15", 5, "", ""},
        THeaderCase{"OnlyItsDigitsAreRead",
                    "#15"
                    "678",
                    5, "", "678"},
        THeaderCase{"Zero", "#10", 0, "", ""},
        THeaderCase{"NineDigits", "#9999999999", 999999999, "", ""},
        THeaderCase{"LeadingZeros", "#40016", 16, "", ""},
        THeaderCase{"NoLengthDigits", "#0", 0, "'' is not a valid integer value", ""},
        THeaderCase{"LetterInLength", "#31a0", 0, "'1a0' is not a valid integer value", ""},
        THeaderCase{"BadMarker", "X3120", 0, Invalid, "120"},
        THeaderCase{"LetterForDigit", "#A120", 0, Invalid, "120"},
        THeaderCase{"ColonForDigit", "#:12", 0, Invalid, "12"},
        // A sign reads as the common conversion reads it; a length below zero is refused.
        THeaderCase{"Plus", "#2+5", 5, "", ""}, THeaderCase{"PlusZero", "#2+0", 0, "", ""},
        THeaderCase{"MinusZero", "#2-0", 0, "", ""}, THeaderCase{"Minus", "#3-12", 0, Invalid, ""},
        THeaderCase{"MinusOne", "#2-1", 0, Invalid, ""},
        THeaderCase{"NineWithMinus", "#9-99999999", 0, Invalid, ""},
        THeaderCase{"TwoSigns", "#3+-5", 0, "'+-5' is not a valid integer value", ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

class BlockTransfer : public TExchangeTest {
protected:
    // Runs ReadBlock on :DATA:CAT? in pieces of `pieceSize`, collecting every piece.
    void Transfer(size_t pieceSize) {
        // The first callback gets the length once the header is accepted, the second gets each
        // piece. Pieces are copied into strings, so they do not depend on the buffer behind the
        // pointer.
        ReadBlock(
            Port, Progress, "Caption", ":DATA:CAT?", pieceSize,
            [&](uint32_t length) { Announced.push_back(length); },
            [&](char* piece, size_t count) { Pieces.emplace_back(piece, count); });
    }

    TRecordingProgress Progress;
    std::vector<uint32_t> Announced;
    std::vector<std::string> Pieces;
};

TEST_F(BlockTransfer, ReadsTheBodyInPiecesAndTheTrailerAndNothingMore) {
    std::string body;
    for (int i = 0; i < 120; ++i)
        body += static_cast<char>('A' + i % 26);
    Peer.Answer(":DATA:CAT?", "#3120" + body +
                                  "\n"
                                  "after\n");
    Transfer(60);
    EXPECT_EQ(Announced, std::vector<uint32_t>{120});
    EXPECT_EQ(Pieces, (std::vector<std::string>{body.substr(0, 60), body.substr(60)}));
    // With the trailer left unread this would return an empty line; with a byte too many taken it
    // would return "fter".
    EXPECT_EQ(ReadUntil(Port, "\n"), "after");
    // Start gets 100 because the length is not known yet. SetRange then brings the real length,
    // and each SetPosition carries the bytes read so far.
    EXPECT_EQ(Progress.Calls, (std::vector<std::string>{"Start(Caption," + ProgressText + ",100)",
                                                        "SetRange(0,120)", "SetPosition(60)",
                                                        "SetPosition(120)", "Close"}));
}

TEST_F(BlockTransfer, EmptyBlockReadsOnlyTheTrailer) {
    // The T stands in the trailer's place: one byte is taken whatever its value, even after a
    // length of 0.
    Peer.Answer(":DATA:CAT?", "#10Tafter\n");
    Transfer(60);
    EXPECT_TRUE(Pieces.empty());
    EXPECT_EQ(ReadUntil(Port, "\n"), "after");
    EXPECT_EQ(Progress.Calls, (std::vector<std::string>{"Start(Caption," + ProgressText + ",100)",
                                                        "SetRange(0,0)", "Close"}));
}

TEST_F(BlockTransfer, StaleBytesArePurgedBeforeTheQuery) {
    // The stale bytes form a valid block of five bytes, "junk" and a line feed. Without the purge
    // they would be delivered as the answer.
    SendStale("#15junk\n");
    Peer.Answer(":DATA:CAT?", "#12ab;");
    Transfer(2);
    EXPECT_EQ(Pieces, std::vector<std::string>{"ab"});
    EXPECT_EQ(Peer.ReceivedLines(), std::vector<std::string>{":DATA:CAT?"});
}

TEST_F(BlockTransfer, SignedLengthFailsWithoutReadingTheBody) {
    // Taken as an unsigned length, -12 would be 4294967284. The refusal has to come before either
    // callback runs.
    Peer.Answer(":DATA:CAT?", "#3-12" + std::string(200, 'x'));
    EXPECT_EQ(MessageOf([&] { Transfer(16); }), Invalid);
    EXPECT_TRUE(Announced.empty());
    EXPECT_TRUE(Pieces.empty());
    // Calling back() on an empty vector is undefined, so this check must stop the test first.
    ASSERT_FALSE(Progress.Calls.empty());
    EXPECT_EQ(Progress.Calls.back(), "Close");
}

TEST_F(BlockTransfer, MissingTrailerTimesOutAndStillClosesTheProgressWindow) {
    Port.ReadTimeout = 200;
    Peer.Answer(":DATA:CAT?", "#14abcd");
    EXPECT_EQ(PortErrorOf([&] { Transfer(2); }), 9998);
    // The whole body was handed over before the wait for the trailer failed, so a caller may hold
    // complete data although the call throws.
    EXPECT_EQ(Pieces, (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(Progress.Calls.back(), "Close");
}

} // namespace
