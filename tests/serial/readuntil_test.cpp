// ReadUntil and WriteText through a line: terminators (overlapping ones too), long lines, the
// bytes after the terminator, and a line cut short by a time-out.

#include "PortFixture.h"

namespace {

// Runs ReadUntil over a real line: each table case sends its stream from the peer, then compares
// the text returned and the bytes still queued. The text comes back without its terminator, and
// whatever follows must stay unread for the next call. The fixed tests after the table cover a
// time-out, a port that fails and WriteText in the other direction. Each test opens the port
// before the peer sends.
struct TReadUntilCase {
    const char* Name;
    std::string Stream;
    std::string Terminator;
    std::string Expected;
    std::string Rest; // what stays unread after the terminator
};

class TReadUntil : public TPortTest, public testing::WithParamInterface<TReadUntilCase> {};

TEST_P(TReadUntil, StopsRightAfterTheFirstTerminator) {
    const TReadUntilCase& c = GetParam();
    OpenPort();
    Peer->Send(c.Stream);
    EXPECT_EQ(ReadUntil(Port, c.Terminator), c.Expected);
    // The rest may still be on its way when ReadUntil returns, so the count is taken only after it
    // has arrived.
    ASSERT_TRUE(WaitForInQueue(static_cast<uint32_t>(c.Rest.size())));
    EXPECT_EQ(Port.InQueue(), c.Rest.size());
    EXPECT_EQ(ReadBytes(static_cast<uint32_t>(c.Rest.size())), c.Rest);
}

// The overlap cases fail a matcher that starts from nothing after a mismatch. In "abababca" with
// "ababc", four characters match, then 'a' comes instead of 'c'; the last "ab" must still count as
// matched, so the terminator is found at offset 2, leaving "ab" before it and "a" after.
// BinaryBytes gives its length because the leading zero byte would otherwise end the string.
INSTANTIATE_TEST_SUITE_P(
    Streams, TReadUntil,
    testing::Values(TReadUntilCase{"CrLfKeepsCr", "OK\r\nnext", "\n", "OK\r", "next"},
                    TReadUntilCase{"LoneLineFeed", "\n", "\n", "", ""},
                    TReadUntilCase{"ThousandBytes", std::string(1000, 'x') + "\n", "\n",
                                   std::string(1000, 'x'), ""},
                    TReadUntilCase{"PastSeveralGrowths", std::string(5000, 'y') + "\nz", "\n",
                                   std::string(5000, 'y'), "z"},
                    TReadUntilCase{"OverlapXAAB", "xaab", "ab", "xa", ""},
                    TReadUntilCase{"OverlapAXBAB", "axbab", "ab", "axb", ""},
                    TReadUntilCase{"RestUnread", "axbabab", "ab", "axb", "ab"},
                    TReadUntilCase{"RepeatedPrefix", "aaab", "aab", "a", ""},
                    TReadUntilCase{"BorderFallback", "abababca", "ababc", "ab", "a"},
                    TReadUntilCase{"BinaryBytes", std::string("\0\xff\x11\x13\r", 5) + "\n", "\n",
                                   std::string("\0\xff\x11\x13\r", 5), ""}),
    [](const testing::TestParamInfo<TReadUntilCase>& testInfo) {
        return std::string(testInfo.param.Name);
    });

using TReadUntilPort = TPortTest;

TEST_F(TReadUntilPort, LineCutShortByATimeOutIsDropped) {
    OpenPort();
    Peer->Send("abc");
    EXPECT_EQ(ErrorCodeOf([&] { ReadUntil(Port, "\n"); }), 9998);
    // The failed call has already taken "abc" off the line, so the next one returns "def" and not
    // "abcdef".
    Peer->Send("def\n");
    EXPECT_EQ(ReadUntil(Port, "\n"), "def");
}

TEST_F(TReadUntilPort, ReadErrorPassesOnUnchanged) {
    OpenPort();
    Peer->Send("partial");
    // The queue is emptied before the peer vanishes, so that ReadUntil meets the failure with no
    // earlier bytes left to read.
    ASSERT_TRUE(WaitForInQueue(7));
    EXPECT_EQ(ReadBytes(7), "partial");
    Peer->Vanish();
    EXPECT_EQ(ErrorCodeOf([&] { ReadUntil(Port, "\n"); }), 9996);
}

TEST_F(TReadUntilPort, WriteTextWritesEveryByte) {
    OpenPort();
    WriteText(Port, "");
    const std::string text = ":DATA:CAT?\n" + AllByteValues();
    WriteText(Port, text);
    EXPECT_EQ(Peer->Receive(text.size(), 2000), text);
    // One more byte is waited for briefly, to show that nothing was added after the text.
    EXPECT_EQ(Peer->Receive(1, 100), "");
}

} // namespace
