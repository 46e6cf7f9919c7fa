// The download of one recording: the request, the 16-byte samples with their byte order, the
// progress calls, and the failures of a short block or a lying header.

#include "ExchangeFixture.h"

#include "protocol/Records.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One sample as it travels: AnalogIn most significant byte first.
std::string WireSample(uint8_t source, uint8_t second, const char analog[4]) {
    // Layout of the 16 bytes: source, rising mask, falling mask and reserved at 0 to 3, the time
    // stamp at 4 to 10, the digital inputs at 11, the analog value at 12 to 15.
    std::string s(16, '\0');
    s[0] = static_cast<char>(source);
    s[1] = '\x81';
    s[2] = '\x42';
    s[3] = '\x99';
    // Second, minute, hour, day, month and year with two decimal digits to a byte, then the
    // hundredths.
    const char stamp[7] = {static_cast<char>(second), '\x59', '\x23', '\x31', '\x12', '\x08', 7};
    std::memcpy(&s[4], stamp, 7);
    s[11] = '\xA5';
    std::memcpy(&s[12], analog, 4);
    return s;
}

// The single-precision bytes of 3.1415927, 0x40490FDB. All four differ, so any wrong order changes
// the value.
const char Pi[4] = {'\x40', '\x49', '\x0F', '\xDB'};
// The bytes 0xBF800000, which are -1.0; the sign bit is in the first byte sent.
const char MinusOne[4] = {'\xBF', '\x80', '\x00', '\x00'};

class Records : public TExchangeTest {
protected:
    TRecordingProgress Progress;
    std::vector<TFSData> Samples;
};

TEST_F(Records, SamplesArriveWithAnalogInNative) {
    Peer.Answer(":DATA:REC? 0,1",
                "#232" + WireSample(tsIMM, 0x58, Pi) + WireSample(tsTIM, 0x59, MinusOne) + "\n");
    // The header "#232" announces 32 bytes in two digits, which is two samples of 16.
    ReadRecords(Port, Progress, 0, Samples);
    ASSERT_EQ(Samples.size(), 2u);
    EXPECT_EQ(Samples[0].AnalogIn, 3.1415927f);
    EXPECT_EQ(Samples[1].AnalogIn, -1.0f);
    // The other fields are taken byte for byte.
    EXPECT_EQ(Samples[0].TriggerSource, tsIMM);
    EXPECT_EQ(Samples[0].ExtRising, 0x81);
    EXPECT_EQ(Samples[0].ExtFalling, 0x42);
    EXPECT_EQ(Samples[0].Reserved, 0x99);
    EXPECT_EQ(Samples[0].Time.Second, 0x58);
    EXPECT_EQ(Samples[0].Time.Year, 0x08);
    EXPECT_EQ(Samples[0].Time.Hundredths, 7);
    EXPECT_EQ(Samples[0].DigitalIn, 0xA5);
    EXPECT_EQ(TimeStampToStr(Samples[0].Time), "2008.12.31 23:59:58.07");
    EXPECT_EQ(Samples[1].TriggerSource, tsTIM);
    // The transfer goes in pieces of one sample, so the position moves in steps of 16.
    EXPECT_EQ(Progress.Calls,
              (std::vector<std::string>{"Start(Na\xE8\xEDt\xE1m data," + ProgressText + ",100)",
                                        "SetRange(0,32)", "SetPosition(16)", "SetPosition(32)",
                                        "Close"}));
}

TEST_F(Records, SamplesAreAppendedAfterThoseAlreadyHeld) {
    // Three samples are already there, and the new one must land at index 3. The caller has to
    // clear the vector when it wants only the new recording.
    Samples.resize(3);
    Peer.Answer(":DATA:REC? 1,1", "#216" + WireSample(0, 0, Pi) + "\n");
    ReadRecords(Port, Progress, 1, Samples);
    ASSERT_EQ(Samples.size(), 4u);
    EXPECT_EQ(Samples[3].AnalogIn, 3.1415927f);
}

// The index goes out in full; 70000 must not be cut to 16 bits and fetch entry 4464.
class RecordsRequest : public Records, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(RecordsRequest, SendsTheIndexInFull) {
    const std::string request = ":DATA:REC? " + std::to_string(GetParam()) + ",1";
    // Scripted for the exact request, so a shortened index would not match it. The reply is an
    // empty block, one length digit with value 0, and its trailer.
    Peer.Answer(request, "#10\n");
    ReadRecords(Port, Progress, GetParam(), Samples);
    EXPECT_TRUE(Samples.empty());
    EXPECT_EQ(Peer.ReceivedBytes(), request + "\n");
}

// 65535 and 65536 lie on either side of the 16-bit limit, and 4294967295 is the largest index a
// uint32_t holds.
INSTANTIATE_TEST_SUITE_P(Indexes, RecordsRequest,
                         ::testing::Values(0u, 3u, 300u, 65535u, 65536u, 70000u, 4294967295u));

TEST_F(Records, LengthOfFortyTimesOutOnTheThirdPiece) {
    Port.ReadTimeout = 200;
    // Forty bytes are two and a half samples. The third piece wants 16 bytes and finds 9, the
    // eight zeros and the line feed, so it waits until the time-out.
    Peer.Answer(":DATA:REC? 0,1",
                "#240" + WireSample(0, 1, Pi) + WireSample(0, 2, Pi) + std::string(8, '\0') + "\n");
    try {
        ReadRecords(Port, Progress, 0, Samples);
        FAIL() << "no time-out";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode, 9998);
    }
    // The incomplete third sample is not added; the two whole ones stay.
    EXPECT_EQ(Samples.size(), 2u);
    EXPECT_EQ(Progress.Calls,
              (std::vector<std::string>{"Start(Na\xE8\xEDt\xE1m data," + ProgressText + ",100)",
                                        "SetRange(0,40)", "SetPosition(16)", "SetPosition(32)",
                                        "Close"}));
}

// Resident memory of this process, in bytes.
size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(Records, LyingHeaderTouchesNoMemoryForSamplesThatNeverCame) {
    // 999,999,999 bytes announced, one sample sent. The whole block may be reserved as address
    // space, but nothing of the gigabyte may become resident.
    Port.ReadTimeout = 200;
    Peer.Answer(":DATA:REC? 0,1", "#9999999999" + WireSample(0, 1, Pi));
    const size_t before = ResidentBytes();
    EXPECT_EQ(PortErrorOf([&] { ReadRecords(Port, Progress, 0, Samples); }), 9998);
    EXPECT_LT(ResidentBytes(), before + (size_t{16} << 20));
    // Reserved in full, so that a true header of this size never makes the samples move.
    EXPECT_GE(Samples.capacity(), size_t{999999999} / sizeof(TFSData));
    EXPECT_EQ(Samples.size(), 1u);
    EXPECT_EQ(Samples[0].Time.Second, 1);
    EXPECT_EQ(Progress.Calls.at(1), "SetRange(0,999999999)");
}

TEST_F(Records, AnnouncedLengthIsReservedUpFront) {
    std::string body;
    for (int i = 0; i < 100; ++i)
        body += WireSample(0, 0, Pi);
    // The header announces 1600 bytes in four digits, 100 samples of 16.
    Peer.Answer(":DATA:REC? 0,1", "#41600" + body + "\n");
    ReadRecords(Port, Progress, 0, Samples);
    EXPECT_EQ(Samples.size(), 100u);
    // A vector grown sample by sample would have ended at a power of two.
    EXPECT_EQ(Samples.capacity(), 100u);
}

TEST_F(Records, BadHeaderFailsAndClosesTheProgressWindow) {
    Peer.Answer(":DATA:REC? 0,1", "#2-5");
    EXPECT_EQ(MessageOf([&] { ReadRecords(Port, Progress, 0, Samples); }),
              "Neplatn\xE1 hlavi\xE8ka bloku dat\n");
    EXPECT_EQ(Progress.Calls.back(), "Close");
}

} // namespace
