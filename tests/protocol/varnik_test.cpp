// The instrument's value encodings: digital-input masks, BCD time stamps as text and as
// date-time, byte reversal of the analog value, and the trigger-source token sets.

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "protocol/varnik.h"

#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Feeds fixed inputs to the conversions of varnik.h and compares the results, with no port or peer
// involved. Most checks are tables run through one parameterised body, while the digital masks and
// trigger sources also get a loop over all 256 byte values that turns the text back into a number.
// The time-stamp tables build their input with Stamp, which takes the year first although the
// struct starts with the second. It stores the bytes unchecked, so a table can hold impossible
// dates as well.
TBcdTimeStamp Stamp(uint8_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                    uint8_t second, uint8_t hundredths) {
    TBcdTimeStamp s{};
    s.Year = year;
    s.Month = month;
    s.Day = day;
    s.Hour = hour;
    s.Minute = minute;
    s.Second = second;
    s.Hundredths = hundredths;
    return s;
}

TEST(BcdTimeStampTest, HasTheWireLayout) {
    // Any padding would break the copy of seven wire bytes into the struct, so a wrong size stops
    // the build.
    static_assert(sizeof(TBcdTimeStamp) == 7);
    EXPECT_EQ(offsetof(TBcdTimeStamp, Second), 0u);
    EXPECT_EQ(offsetof(TBcdTimeStamp, Day), 3u);
    EXPECT_EQ(offsetof(TBcdTimeStamp, Year), 5u);
    EXPECT_EQ(offsetof(TBcdTimeStamp, Hundredths), 6u);
    const uint8_t wire[7] = {0x58, 0x59, 0x23, 0x31, 0x12, 0x08, 7};
    TBcdTimeStamp s;
    std::memcpy(&s, wire, sizeof s);
    // The text pins the fields whose offsets are not checked above: with hour and minute swapped
    // it would read 59:23:58.
    EXPECT_EQ(TimeStampToStr(s), "2008.12.31 23:59:58.07");
}

struct TMaskCase {
    uint8_t Mask;
    const char* Text;
};

class DigitalMaskTest : public testing::TestWithParam<TMaskCase> {};

TEST_P(DigitalMaskTest, ReadsBitSevenFirst) {
    EXPECT_EQ(DigitalMaskToStr(GetParam().Mask), GetParam().Text);
}

// The text reads like a written binary number, highest bit on the left: 0x5A is 64 + 16 + 8 + 2,
// so 01011010.
INSTANTIATE_TEST_SUITE_P(
    Masks, DigitalMaskTest,
    testing::Values(TMaskCase{0x00, "#B00000000"}, TMaskCase{0x01, "#B00000001"},
                    TMaskCase{0x80, "#B10000000"}, TMaskCase{0x81, "#B10000001"},
                    TMaskCase{0xFF, "#B11111111"}, TMaskCase{0x5A, "#B01011010"},
                    TMaskCase{0x02, "#B00000010"}));

// The table above runs as Masks/DigitalMaskTest, so this plain test can use the same suite name
// without a clash.
TEST(DigitalMaskTest, EveryMaskIsTenCharactersOfItsBinaryDigits) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int mask = 0; mask < 256; ++mask) {
        const std::string text = DigitalMaskToStr(static_cast<uint8_t>(mask));
        ASSERT_EQ(text.size(), 10u);
        ASSERT_EQ(text.substr(0, 2), "#B");
        ASSERT_EQ(std::stoi(text.substr(2), nullptr, 2), mask) << text;
    }
}

struct TStampTextCase {
    TBcdTimeStamp Stamp;
    const char* Text;
};

class TimeStampToStrTest : public testing::TestWithParam<TStampTextCase> {};

TEST_P(TimeStampToStrTest, PrintsTheBytesAsTheyAre) {
    EXPECT_EQ(TimeStampToStr(GetParam().Stamp), GetParam().Text);
}

// Hundredths is a plain binary count printed with at least two digits: 5 gives 05 and 255 gives
// 255. The other bytes appear as two lower-case hex digits, so month 0x1A is 1a, and the year gets
// 20 in front.
INSTANTIATE_TEST_SUITE_P(
    Stamps, TimeStampToStrTest,
    testing::Values(
        TStampTextCase{Stamp(0x08, 0x12, 0x31, 0x23, 0x59, 0x58, 7), "2008.12.31 23:59:58.07"},
        TStampTextCase{Stamp(0x10, 0x01, 0x01, 0x00, 0x00, 0x00, 5), "2010.01.01 00:00:00.05"},
        TStampTextCase{Stamp(0x10, 0x01, 0x01, 0x00, 0x00, 0x00, 100), "2010.01.01 00:00:00.100"},
        TStampTextCase{Stamp(0x10, 0x01, 0x01, 0x00, 0x00, 0x00, 255), "2010.01.01 00:00:00.255"},
        TStampTextCase{Stamp(0x09, 0x1A, 0x05, 0x12, 0x00, 0x00, 0), "2009.1a.05 12:00:00.00"},
        TStampTextCase{Stamp(0xFF, 0xAB, 0xCD, 0xEF, 0x7F, 0xFA, 99), "20ff.ab.cd ef:7f:fa.99"},
        TStampTextCase{Stamp(0, 0, 0, 0, 0, 0, 0), "2000.00.00 00:00:00.00"}));

struct TStampValueCase {
    TBcdTimeStamp Stamp;
    // The expected parts in decimal. Millisecond is ten times the stamp's hundredths, so 99
    // becomes 990.
    int Year, Month, Day, Hour, Minute, Second, Millisecond;
};

class TimeStampToDateTimeTest : public testing::TestWithParam<TStampValueCase> {};

TEST_P(TimeStampToDateTimeTest, IsDatePlusTime) {
    const TStampValueCase& c = GetParam();
    // The doubles are compared exactly, so the function has to arrive at the same value as this
    // sum.
    EXPECT_EQ(TimeStampToDateTime(c.Stamp),
              EncodeDate(c.Year, c.Month, c.Day) +
                  EncodeTime(c.Hour, c.Minute, c.Second, c.Millisecond));
}

// The year byte counts from 2000 over its whole range, with no pivot to the 1900s: 0x99 is 2099.
// 2000 and 2004 are leap years, so their 29 February must be accepted.
INSTANTIATE_TEST_SUITE_P(
    Stamps, TimeStampToDateTimeTest,
    testing::Values(
        TStampValueCase{Stamp(0x10, 0x01, 0x01, 0x00, 0x00, 0x00, 0), 2010, 1, 1, 0, 0, 0, 0},
        TStampValueCase{Stamp(0x09, 0x12, 0x31, 0x23, 0x59, 0x59, 99), 2009, 12, 31, 23, 59, 59,
                        990},
        TStampValueCase{Stamp(0x04, 0x02, 0x29, 0x12, 0x34, 0x56, 78), 2004, 2, 29, 12, 34, 56,
                        780},
        TStampValueCase{Stamp(0x00, 0x02, 0x29, 0x00, 0x00, 0x00, 0), 2000, 2, 29, 0, 0, 0, 0},
        TStampValueCase{Stamp(0x99, 0x12, 0x31, 0x00, 0x00, 0x00, 1), 2099, 12, 31, 0, 0, 0, 10},
        // Nibbles are weighted 10 and 1 without a BCD check: 0x0A is ten.
        TStampValueCase{Stamp(0x08, 0x0A, 0x01, 0x00, 0x00, 0x00, 0), 2008, 10, 1, 0, 0, 0, 0}));

// Fixed numbers, independent of EncodeDate and EncodeTime, which the table above relies on. The
// whole part counts days and the fraction is the time of day, so noon adds 0.5.
TEST(TimeStampToDateTimeTest, KnownDayCount) {
    EXPECT_EQ(TimeStampToDateTime(Stamp(0x10, 0x01, 0x01, 0, 0, 0, 0)), 40179.0);
    EXPECT_EQ(TimeStampToDateTime(Stamp(0x08, 0x12, 0x31, 0x12, 0, 0, 0)), 39813.5);
}

struct TBadStampCase {
    TBcdTimeStamp Stamp;
    const char* Message;
};

class BadTimeStampTest : public testing::TestWithParam<TBadStampCase> {};

TEST_P(BadTimeStampTest, FailsWithTheEncodingsError) {
    try {
        TimeStampToDateTime(GetParam().Stamp);
        // TimeStampToStr prints the bytes without checking them, so it can show a stamp that
        // should have been refused.
        ADD_FAILURE() << "accepted " << TimeStampToStr(GetParam().Stamp);
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, GetParam().Message);
    }
}

const char* const DateError = "Invalid argument to date encode";
const char* const TimeError = "Invalid argument to time encode";

// The limits apply to the decoded values. Second 0x5A is 5 * 10 + 10 = 60 and is refused like
// 0x60; hundredths of 100 would be 1000 milliseconds. 29 February fails for 2001, which is not a
// leap year.
INSTANTIATE_TEST_SUITE_P(
    Stamps, BadTimeStampTest,
    testing::Values(TBadStampCase{Stamp(0x10, 0x00, 0x01, 0, 0, 0, 0), DateError},
                    TBadStampCase{Stamp(0x10, 0x01, 0x00, 0, 0, 0, 0), DateError},
                    TBadStampCase{Stamp(0x10, 0x13, 0x01, 0, 0, 0, 0), DateError},
                    TBadStampCase{Stamp(0x01, 0x02, 0x29, 0, 0, 0, 0), DateError},
                    TBadStampCase{Stamp(0x10, 0x04, 0x31, 0, 0, 0, 0), DateError},
                    TBadStampCase{Stamp(0x10, 0x01, 0x32, 0, 0, 0, 0), DateError},
                    TBadStampCase{Stamp(0x10, 0x01, 0x01, 0x24, 0, 0, 0), TimeError},
                    TBadStampCase{Stamp(0x10, 0x01, 0x01, 0, 0x60, 0, 0), TimeError},
                    TBadStampCase{Stamp(0x10, 0x01, 0x01, 0, 0, 0x60, 0), TimeError},
                    TBadStampCase{Stamp(0x10, 0x01, 0x01, 0, 0, 0, 100), TimeError},
                    TBadStampCase{Stamp(0x10, 0x01, 0x01, 0, 0, 0x5A, 0), TimeError},
                    // The date is checked first.
                    TBadStampCase{Stamp(0x10, 0x00, 0x01, 0x24, 0, 0, 100), DateError}));

struct TReverseCase {
    std::vector<uint8_t> In, Out;
};

class ReverseBytesTest : public testing::TestWithParam<TReverseCase> {};

TEST_P(ReverseBytesTest, SwapsFromBothEnds) {
    std::vector<uint8_t> bytes = GetParam().In;
    // One guard byte past the end must stay untouched.
    bytes.push_back(0xEE);
    // The length comes from the original input, since bytes is now one longer. The guard byte also
    // keeps the vector non-empty, so the empty case passes a real pointer with length 0.
    ReverseBytes(bytes.data(), GetParam().In.size());
    EXPECT_EQ(bytes.back(), 0xEE);
    bytes.pop_back();
    EXPECT_EQ(bytes, GetParam().Out);
}

// With an odd length the middle byte stays where it is, as the 2 in {1, 2, 3} does.
INSTANTIATE_TEST_SUITE_P(
    Buffers, ReverseBytesTest,
    testing::Values(TReverseCase{{}, {}}, TReverseCase{{1}, {1}}, TReverseCase{{1, 2}, {2, 1}},
                    TReverseCase{{1, 2, 3}, {3, 2, 1}},
                    TReverseCase{{0x40, 0x49, 0x0F, 0xDB}, {0xDB, 0x0F, 0x49, 0x40}},
                    TReverseCase{{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}}));

TEST(ReverseBytesTest, BigEndianPiBecomesAHostFloat) {
    uint8_t bytes[4] = {0x40, 0x49, 0x0F, 0xDB};
    // The bytes arrive most significant first; reversed, they are in the order of a little-endian
    // host, and memcpy then reads them as a float without an aliasing problem.
    ReverseBytes(bytes, sizeof bytes);
    float value = 0;
    std::memcpy(&value, bytes, sizeof value);
    EXPECT_NEAR(value, 3.1416f, 1e-4f);
    ReverseBytes(nullptr, 0); // nothing to touch
}

struct TSourceTextCase {
    // A std::string rather than a const char*, so that the case with an embedded zero byte keeps
    // all its 7 characters and TIM after the zero is still found.
    std::string Text;
    uint8_t Mask;
};

class StrToTriggerSourceTest : public testing::TestWithParam<TSourceTextCase> {};

TEST_P(StrToTriggerSourceTest, EveryTokenAnywhereSetsItsBit) {
    EXPECT_EQ(StrToTriggerSource(GetParam().Text), GetParam().Mask);
}

// The bits run from IMM = 1 and TIM = 2 up to USR = 64, so "EXT ALRH" is 4 + 16 = 20. Tokens are
// matched by case but need no separator, a repeated token counts once, and the incomplete "ALR"
// sets nothing.
INSTANTIATE_TEST_SUITE_P(Texts, StrToTriggerSourceTest,
                         testing::Values(TSourceTextCase{"IMM,TIM", 3},
                                         TSourceTextCase{"TIM,IMM", 3},
                                         TSourceTextCase{"EXT ALRH", 20}, TSourceTextCase{"", 0},
                                         TSourceTextCase{"imm", 0}, TSourceTextCase{"Imm,Tim", 0},
                                         TSourceTextCase{"ALRL,ALRH", 24},
                                         TSourceTextCase{"USR\n", 64}, TSourceTextCase{"BUS", 32},
                                         TSourceTextCase{"ALRLALRH", 24},
                                         TSourceTextCase{"xxIMMxx", 1}, TSourceTextCase{"ALR", 0},
                                         TSourceTextCase{"IMM,IMM", 1},
                                         TSourceTextCase{"IMM,TIM,EXT,ALRL,ALRH,BUS,USR", 0x7F},
                                         TSourceTextCase{std::string("IMM\0TIM", 7), 3}));

struct TSourceMaskCase {
    uint8_t Mask;
    const char* Text;
};

class TriggerSourceToStrTest : public testing::TestWithParam<TSourceMaskCase> {};

TEST_P(TriggerSourceToStrTest, JoinsTheTokensInBitOrder) {
    EXPECT_EQ(TriggerSourceToStr(GetParam().Mask), GetParam().Text);
}

// Bit 7 has no token, so 0x80 gives an empty text and 0xFF the same text as 0x7F. 0x48 is 8 + 64,
// hence ALRL before USR.
INSTANTIATE_TEST_SUITE_P(Masks, TriggerSourceToStrTest,
                         testing::Values(TSourceMaskCase{0x03, "IMM,TIM"},
                                         TSourceMaskCase{0x48, "ALRL,USR"},
                                         TSourceMaskCase{0x7F, "IMM,TIM,EXT,ALRL,ALRH,BUS,USR"},
                                         TSourceMaskCase{0x00, ""}, TSourceMaskCase{0x80, ""},
                                         TSourceMaskCase{0xFF, "IMM,TIM,EXT,ALRL,ALRH,BUS,USR"},
                                         TSourceMaskCase{0x20, "BUS"},
                                         TSourceMaskCase{0x14, "EXT,ALRH"},
                                         TSourceMaskCase{0x40, "USR"}));

TEST(TriggerSourceTest, EveryMaskSurvivesTheRoundTripWithoutBitSeven) {
    for (int mask = 0; mask < 256; ++mask) {
        const std::string text = TriggerSourceToStr(static_cast<uint8_t>(mask));
        ASSERT_EQ(text.find(' '), std::string::npos);
        // Bit 7 is masked off because the text cannot carry it: 0x83 becomes "IMM,TIM" and comes
        // back as 0x03.
        ASSERT_EQ(StrToTriggerSource(text), mask & 0x7F) << text;
    }
}

} // namespace
