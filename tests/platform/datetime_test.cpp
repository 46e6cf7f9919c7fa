// Date and time encoding (day counts since 1899-12-30, the Gregorian leap rule, the bounds and
// their error texts), the decodings with their millisecond rounding, and the chart label text.

#include "platform/DateTime.h"
#include "platform/Exception.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

// A date-time is one double whose whole part counts days and whose fraction holds the time of day,
// and these tests pin both halves and how they combine. Table rows encode calendar or clock parts,
// compare the number, then decode it back; rejected rows check the Try form and the throwing form
// together. Sweeps over the whole calendar and over each second of a day look for gaps that rows
// would miss. The last suite formats such values as label text, where date and time must agree
// after rounding.
struct TDateCase {
    int Year, Month, Day;
    double Days;
};

class EncodeDateTest : public testing::TestWithParam<TDateCase> {};

// Each row is checked in both directions. The day counts are whole numbers that a double holds
// exactly, so plain equality is enough.
TEST_P(EncodeDateTest, CountsDaysFromTheEpoch) {
    const TDateCase& c = GetParam();
    EXPECT_EQ(EncodeDate(c.Year, c.Month, c.Day), c.Days);
    const TDateParts parts = DecodeDate(c.Days);
    EXPECT_EQ(parts.Year, c.Year);
    EXPECT_EQ(parts.Month, c.Month);
    EXPECT_EQ(parts.Day, c.Day);
}

// The neighbours 60 and 61 leave no room for a 29 February 1900, while in 2000 that day takes
// 36585 and 1 March follows with 36586. The rows for year 1 and year 9999 are the first and last
// dates accepted.
INSTANTIATE_TEST_SUITE_P(
    Dates, EncodeDateTest,
    testing::Values(TDateCase{1899, 12, 30, 0}, TDateCase{1899, 12, 31, 1},
                    TDateCase{1899, 12, 29, -1}, TDateCase{1900, 1, 1, 2},
                    TDateCase{1900, 2, 28, 60}, TDateCase{1900, 3, 1, 61}, // 1900 is not leap
                    TDateCase{2000, 1, 1, 36526}, TDateCase{2000, 2, 29, 36585},
                    TDateCase{2000, 3, 1, 36586}, TDateCase{2004, 2, 29, 38046},
                    TDateCase{2008, 12, 31, 39813}, TDateCase{2010, 1, 1, 40179},
                    TDateCase{2100, 2, 28, 73109}, TDateCase{2100, 3, 1, 73110},
                    TDateCase{1, 1, 1, -693593}, TDateCase{1600, 2, 29, -109512},
                    TDateCase{9999, 12, 31, 2958465}));

struct TBadDate {
    int Year, Month, Day;
};

class BadDateTest : public testing::TestWithParam<TBadDate> {};

TEST_P(BadDateTest, IsRejectedWithTheFrameworkText) {
    const TBadDate& c = GetParam();
    // An arbitrary mark: a refused date must leave the caller's variable as it was.
    TDateTime value = 123;
    EXPECT_FALSE(TryEncodeDate(c.Year, c.Month, c.Day, value));
    EXPECT_EQ(value, 123);
    try {
        EncodeDate(c.Year, c.Month, c.Day);
        ADD_FAILURE() << "accepted";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "Invalid argument to date encode");
    }
}

// Covers each part just outside its range, zero and negative values, and days that exist in some
// months but not in the one given. An impossible day is refused, never carried into the next
// month.
INSTANTIATE_TEST_SUITE_P(Dates, BadDateTest,
                         testing::Values(TBadDate{1900, 2, 29}, TBadDate{2100, 2, 29},
                                         TBadDate{2001, 2, 29}, TBadDate{2000, 2, 30},
                                         TBadDate{2000, 4, 31}, TBadDate{2000, 1, 32},
                                         TBadDate{2000, 1, 0}, TBadDate{2000, 0, 1},
                                         TBadDate{2000, 13, 1}, TBadDate{0, 1, 1},
                                         TBadDate{-1, 1, 1}, TBadDate{10000, 1, 1},
                                         TBadDate{2000, -1, 1}, TBadDate{2000, 1, -1}));

// Century years decide the rule: 1600, 2000 and 2400 divide by 400 and are leap, while 1700, 1800,
// 1900, 2100 and 2200 are not.
TEST(CalendarTest, LeapYearsFollowTheGregorianRule) {
    for (int year : {1600, 2000, 2004, 2008, 2400, 1996})
        EXPECT_TRUE(IsLeapYear(year)) << year;
    for (int year : {1700, 1800, 1900, 2100, 2001, 2003, 2200})
        EXPECT_FALSE(IsLeapYear(year)) << year;
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2100, 2), 28);
    EXPECT_EQ(DaysInMonth(2004, 2), 29);
    EXPECT_EQ(DaysInMonth(2009, 4), 30);
    EXPECT_EQ(DaysInMonth(2009, 12), 31);
    // A month outside the year gives 0 instead of an error, so a loop bounded by this result
    // simply runs no days.
    EXPECT_EQ(DaysInMonth(2009, 13), 0);
}

// Every day of years 1 to 9999, in order: each encodes to one more than the day before, and
// decodes back to itself with any time of day (which runs forward from the day also before the
// epoch, where the day count is negative).
TEST(CalendarTest, EveryDayEncodesAndDecodesInSequence) {
    // The count for 1 January of year 1. It advances together with the day in the innermost loop
    // and is never reset, so a wrong month length or leap year shows up at the next date.
    double expected = -693593;
    for (int year = 1; year <= 9999; ++year)
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= DaysInMonth(year, month); ++day, ++expected) {
                ASSERT_EQ(EncodeDate(year, month, day), expected) << year << "-" << month;
                // The fraction is applied away from zero, because time runs forward from the day
                // whatever its sign. Day -693593 at 18:00 is -693593.75; adding 0.75 instead would
                // give -693592.25, which is 06:00 on the following day.
                const TDateParts parts =
                    DecodeDate(expected < 0 ? expected - 0.75 : expected + 0.75);
                ASSERT_EQ(parts.Year, year);
                ASSERT_EQ(parts.Month, month);
                ASSERT_EQ(parts.Day, day);
            }
    // One past the last day, 2958465, since the counter steps once more after 31 December 9999.
    // This also proves that the loops visited every day.
    EXPECT_EQ(expected, 2958466);
}

struct TTimeCase {
    int Hour, Minute, Second, Millisecond;
    bool Valid;
};

class EncodeTimeTest : public testing::TestWithParam<TTimeCase> {};

// A valid row must survive encoding and decoding with all four parts intact; a refused one must
// leave the output alone and make the throwing form raise its error.
TEST_P(EncodeTimeTest, AcceptsOnlyATimeOfDay) {
    const TTimeCase& c = GetParam();
    TDateTime value = 123;
    EXPECT_EQ(TryEncodeTime(c.Hour, c.Minute, c.Second, c.Millisecond, value), c.Valid);
    if (c.Valid) {
        // 60.0 moves the arithmetic to double. For 06:30:15.500 it gives 23415500 ms, which is
        // about 0.271013 of a day.
        const double ms = ((c.Hour * 60.0 + c.Minute) * 60 + c.Second) * 1000 + c.Millisecond;
        // The tolerant comparison allows a few units in the last place, since the encoder may
        // combine the parts in another order.
        EXPECT_DOUBLE_EQ(value, ms / 86400000.0);
        // A time must stay below one whole day, or adding it to a date would move the date. The
        // tightest row is 23:59:59.999.
        EXPECT_LT(value, 1.0);
        const TTimeParts parts = DecodeTime(value);
        EXPECT_EQ(parts.Hour, c.Hour);
        EXPECT_EQ(parts.Minute, c.Minute);
        EXPECT_EQ(parts.Second, c.Second);
        EXPECT_EQ(parts.Millisecond, c.Millisecond);
    } else {
        EXPECT_EQ(value, 123);
        try {
            EncodeTime(c.Hour, c.Minute, c.Second, c.Millisecond);
            ADD_FAILURE() << "accepted";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, "Invalid argument to time encode");
        }
    }
}

// The upper limits are exclusive: 24 hours, 60 minutes, 60 seconds and 1000 ms are all refused, so
// 24:00:00 is not read as the next midnight.
INSTANTIATE_TEST_SUITE_P(
    Times, EncodeTimeTest,
    testing::Values(TTimeCase{0, 0, 0, 0, true}, TTimeCase{23, 59, 59, 999, true},
                    TTimeCase{12, 0, 0, 0, true}, TTimeCase{6, 30, 15, 500, true},
                    TTimeCase{24, 0, 0, 0, false}, TTimeCase{0, 60, 0, 0, false},
                    TTimeCase{0, 0, 60, 0, false}, TTimeCase{0, 0, 0, 1000, false},
                    TTimeCase{-1, 0, 0, 0, false}, TTimeCase{0, -1, 0, 0, false},
                    TTimeCase{0, 0, -1, 0, false}, TTimeCase{0, 0, 0, -1, false}));

// These fractions are exact in binary, so they can be compared with plain equality.
TEST(EncodeTimeTest, KnownFractions) {
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_EQ(EncodeTime(0, 0, 0, 0), 0.0);
}

// Each second of a day, with several millisecond values, survives a trip through a date-time
// that also carries a date (which costs precision in the fraction).
TEST(DecodeTest, TimeOfDayRoundTripsOnALateDate) {
    // This date is day 73050, where neighbouring doubles lie about 0.0013 ms apart. The sum can
    // therefore fall slightly below the intended millisecond, and a decoder that truncated instead
    // of rounding could lose one.
    const TDateTime date = EncodeDate(2099, 12, 31);
    for (int s = 0; s < 86400; ++s)
        for (int ms : {0, 1, 499, 500, 999}) {
            // Splits the second of the day into clock parts: 3725 becomes 1, 2 and 5.
            const TDateTime value = date + EncodeTime(s / 3600, s / 60 % 60, s % 60, ms);
            const TTimeParts t = DecodeTime(value);
            ASSERT_EQ(t.Hour * 3600 + t.Minute * 60 + t.Second, s);
            ASSERT_EQ(t.Millisecond, ms);
            // At 23:59:59.999 the rounding must not push the value into the next day.
            ASSERT_EQ(DecodeDate(value).Day, 31);
        }
}

TEST(DecodeTest, RoundsToTheNearestMillisecond) {
    const TDateTime day = EncodeDate(2008, 12, 31);
    const double ms = 1.0 / 86400000;

    // 4.999 s plus 0.6 ms is 4.9996 s, which rounds to 5.000, so the carry has to reach the
    // seconds and not leave 1000 in the milliseconds.
    TTimeParts t = DecodeTime(day + EncodeTime(12, 0, 4, 999) + 0.6 * ms);
    EXPECT_EQ(t.Second, 5);
    EXPECT_EQ(t.Millisecond, 0);
    t = DecodeTime(day + EncodeTime(12, 0, 4, 0) + 0.4 * ms);
    EXPECT_EQ(t.Millisecond, 0);

    // Just before midnight rounds into the next day.
    const TDateTime late = day + EncodeTime(23, 59, 59, 999) + 0.6 * ms;
    t = DecodeTime(late);
    EXPECT_EQ(t.Hour, 0);
    EXPECT_EQ(t.Minute, 0);
    EXPECT_EQ(t.Second, 0);
    EXPECT_EQ(t.Millisecond, 0);
    // The date must be decoded with the same rounding as the time. Otherwise this value would read
    // as 00:00 on 31 December, almost a whole day too early.
    const TDateParts d = DecodeDate(late);
    EXPECT_EQ(d.Year, 2009);
    EXPECT_EQ(d.Month, 1);
    EXPECT_EQ(d.Day, 1);
}

TEST(DecodeTest, NegativeValuesCountDaysBackAndTimeForward) {
    // -1.25: one day before the epoch, then a quarter of a day on.
    TDateParts d = DecodeDate(-1.25);
    EXPECT_EQ(d.Year, 1899);
    EXPECT_EQ(d.Month, 12);
    EXPECT_EQ(d.Day, 29);
    TTimeParts t = DecodeTime(-1.25);
    EXPECT_EQ(t.Hour, 6);
    EXPECT_EQ(t.Minute, 0);

    // With a whole part of zero the sign has nothing to act on, so -0.5 means noon on the epoch
    // day itself, just as 0.5 does.
    d = DecodeDate(-0.5);
    EXPECT_EQ(d.Day, 30);
    EXPECT_EQ(DecodeTime(-0.5).Hour, 12);

    d = DecodeDate(EncodeDate(1, 1, 1));
    EXPECT_EQ(d.Year, 1);
    EXPECT_EQ(d.Month, 1);
    EXPECT_EQ(d.Day, 1);
}

// The inputs are one day outside each end of the calendar, numbers far too large for an integer
// day count, a NaN and an infinity. Year 0 is never a valid date, so callers can tell this result
// from a real one.
TEST(DecodeTest, ValuesOutsideTheCalendarDecodeAsZeros) {
    for (double value :
         {EncodeDate(1, 1, 1) - 1, EncodeDate(9999, 12, 31) + 1, 1.7e300, -1.7e300,
          std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const TDateParts d = DecodeDate(value);
        EXPECT_EQ(d.Year, 0) << value;
        EXPECT_EQ(d.Month, 0) << value;
        EXPECT_EQ(d.Day, 0) << value;
    }
    const TTimeParts t = DecodeTime(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(t.Hour + t.Minute + t.Second + t.Millisecond, 0);
}

struct TLabelCase {
    TDateTime Value;
    const char* Expected;
};

class ChartLabelTest : public testing::TestWithParam<TLabelCase> {};

// The label has the time on its first line and the date on the second, which begins with a space.
TEST_P(ChartLabelTest, TwoLinesRoundedToTheMillisecond) {
    EXPECT_EQ(FormatChartDateTime(GetParam().Value), GetParam().Expected);
}

// Kept at namespace scope because the table below stands outside any test body and cannot use a
// test's local constant.
const double Ms = 1.0 / 86400000;

// Rounding comes before the split into lines: 23:59:59.9996 on 31 December 2008 prints as midnight
// of 2009.01.01. All fields are zero-padded, so year 1 shows as 0001 and 45 ms as 045.
INSTANTIATE_TEST_SUITE_P(
    Labels, ChartLabelTest,
    testing::Values(TLabelCase{EncodeDate(2008, 12, 31) + EncodeTime(12, 30, 0, 0),
                               "12:30:00.000\n 2008.12.31"},
                    TLabelCase{EncodeDate(2008, 12, 31) + EncodeTime(12, 0, 4, 999) + 0.6 * Ms,
                               "12:00:05.000\n 2008.12.31"},
                    TLabelCase{EncodeDate(2008, 12, 31) + EncodeTime(12, 0, 4, 0) + 0.4 * Ms,
                               "12:00:04.000\n 2008.12.31"},
                    TLabelCase{EncodeDate(2008, 12, 31) + EncodeTime(23, 59, 59, 999) + 0.6 * Ms,
                               "00:00:00.000\n 2009.01.01"},
                    TLabelCase{EncodeDate(2009, 12, 31) + EncodeTime(23, 59, 59, 990),
                               "23:59:59.990\n 2009.12.31"},
                    TLabelCase{EncodeDate(2004, 2, 29) + EncodeTime(1, 2, 3, 45),
                               "01:02:03.045\n 2004.02.29"},
                    TLabelCase{0, "00:00:00.000\n 1899.12.30"},
                    TLabelCase{EncodeDate(1, 1, 1), "00:00:00.000\n 0001.01.01"}));

} // namespace
