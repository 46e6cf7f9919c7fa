// The one time-stamp converter: its three answers (date-time, hundredths since the origin, and
// hundredths since 2000 for the exports) agree with each other and with the full conversion, for
// good stamps, for stamps that are no time, and across a remembered date.

#include "model/StampTime.h"

#include "platform/Exception.h"
#include "protocol/varnik.h"
#include "recordings/Samples.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

constexpr int64_t Since2000 = 36526LL * 8640000;

bool Converts(const TBcdTimeStamp& stamp) {
    try {
        TimeStampToDateTime(stamp);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

bool ValidBcd(const TBcdTimeStamp& s) {
    for (const uint8_t b : {s.Year, s.Month, s.Day, s.Hour, s.Minute, s.Second})
        if ((b >> 4) > 9 || (b & 15) > 9)
            return false;
    return true;
}

TEST(StampTimeTest, TheThreeAnswersAgreeForRandomBytes) {
    std::mt19937 random(11);
    TStampConverter convert;
    int good = 0;
    for (int i = 0; i < 300000; ++i) {
        // Plausible stamps with now and then a byte out of range or not BCD.
        TBcdTimeStamp s =
            Stamp(2000 + static_cast<int>(random() % 100), 1 + random() % 12, 1 + random() % 31,
                  random() % 24, random() % 60, random() % 60, random() % 100);
        if (random() % 8 == 0)
            reinterpret_cast<uint8_t*>(&s)[random() % sizeof s] = static_cast<uint8_t>(random());
        const bool converts = Converts(s);
        int64_t since2000 = -1;
        const bool strict = convert.TryHundredthsSince2000(s, since2000);
        ASSERT_EQ(strict, converts && ValidBcd(s)) << i;
        if (!converts) {
            ASSERT_THROW(convert(s), EConvertError) << i;
            ASSERT_THROW(convert.Hundredths(s), EConvertError) << i;
            continue;
        }
        ++good;
        const TDateTime full = TimeStampToDateTime(s);
        ASSERT_EQ(convert(s), full) << i;
        const int64_t hundredths = convert.Hundredths(s);
        ASSERT_EQ(hundredths, std::llround(full * 8640000.0)) << i;
        if (strict) {
            ASSERT_EQ(since2000, hundredths - Since2000) << i;
        }
        int64_t single = -1;
        ASSERT_EQ(StampHundredths(s, single), strict);
        if (strict) {
            ASSERT_EQ(single, since2000);
        }
    }
    EXPECT_GT(good, 100000);
}

// The remembered date belongs to the stamp it came from: a bad date after a good one of other
// bytes, and a bad time on a remembered date, are refused by every answer.
TEST(StampTimeTest, ARememberedDateLetsNothingThrough) {
    TStampConverter convert;
    const TBcdTimeStamp good = Stamp(2009, 2, 28, 12, 0, 0);
    int64_t h = 0;
    ASSERT_TRUE(convert.TryHundredthsSince2000(good, h));
    TBcdTimeStamp leap = good;
    leap.Day = 0x29;
    EXPECT_FALSE(convert.TryHundredthsSince2000(leap, h));
    EXPECT_THROW(convert(leap), EConvertError);
    EXPECT_THROW(convert.Hundredths(leap), EConvertError);
    TBcdTimeStamp late = good;
    late.Hour = 0x24;
    EXPECT_FALSE(convert.TryHundredthsSince2000(late, h));
    EXPECT_THROW(convert.Hundredths(late), EConvertError);
    EXPECT_EQ(convert(good), TimeStampToDateTime(good));
}

} // namespace
