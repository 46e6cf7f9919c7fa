// Strict StrToInt / StrToFloat and the "0.00" / "0.000" patterns: what is accepted, the error
// texts, and rounding a half away from zero from the value's shortest decimal form.

#include "platform/Conversions.h"
#include "platform/Exception.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

// Table-driven suites feed texts and numbers to the strict parsers and the fixed-decimal
// formatters, and plain tests then cover what rows express badly: a full sweep, extremes,
// non-finite values and bad patterns. Each parser row goes through the Try form first and the
// throwing form second, so both must reach the same verdict on the same text. The formatter tests
// compare whole strings, so digits, padding and sign all count. No test keeps state for another,
// so they can run in any order.
struct TIntCase {
    std::string Text;
    bool Valid;
    // Read only when Valid is true; the 0 in rejected rows is filler.
    int Value;
};

class StrToIntTest : public testing::TestWithParam<TIntCase> {};

TEST_P(StrToIntTest, AcceptsOnlyAWholeDecimalInteger) {
    const TIntCase& c = GetParam();
    // No row expects -12345, so a valid row passes only if the call really writes its result, and
    // a rejected row shows whether the output was touched.
    int value = -12345;
    EXPECT_EQ(TryStrToInt(c.Text, value), c.Valid);
    if (c.Valid) {
        EXPECT_EQ(value, c.Value);
        EXPECT_EQ(StrToInt(c.Text), c.Value);
    } else {
        EXPECT_EQ(value, -12345) << "a failed conversion leaves the output alone";
        try {
            // The result is dropped because only the exception matters. ADD_FAILURE records the
            // miss without leaving the test, and an exception of another type is not caught here,
            // so the framework reports it as a failure.
            StrToInt(c.Text);
            ADD_FAILURE() << "no exception for '" << c.Text << "'";
        } catch (const EConvertError& e) {
            // Built from the std::string itself, so for the row with an embedded NUL the message
            // must carry that NUL too and not stop at the 1.
            EXPECT_EQ(e.Message, "'" + c.Text + "' is not a valid integer value");
        }
    }
}

// Both int limits are accepted and the next value beyond each is refused, so overflow must be an
// error and not wrap or clamp. The last row passes the length 2 explicitly; without it the string
// would end at the NUL and become the valid text "1".
INSTANTIATE_TEST_SUITE_P(
    Texts, StrToIntTest,
    testing::Values(TIntCase{"0", true, 0}, TIntCase{"7", true, 7}, TIntCase{"+7", true, 7},
                    TIntCase{"-7", true, -7}, TIntCase{"-0", true, 0}, TIntCase{"007", true, 7},
                    TIntCase{"460800", true, 460800}, TIntCase{"2147483647", true, 2147483647},
                    TIntCase{"-2147483648", true, std::numeric_limits<int>::min()},
                    TIntCase{"", false, 0}, TIntCase{" 1", false, 0}, TIntCase{"1 ", false, 0},
                    TIntCase{"\t1", false, 0}, TIntCase{"1\n", false, 0}, TIntCase{"1,5", false, 0},
                    TIntCase{"1.5", false, 0}, TIntCase{"1e3", false, 0},
                    TIntCase{"0x10", false, 0}, TIntCase{"$10", false, 0},
                    TIntCase{"fast", false, 0}, TIntCase{"12a", false, 0}, TIntCase{"+", false, 0},
                    TIntCase{"-", false, 0}, TIntCase{"+-1", false, 0}, TIntCase{"-+1", false, 0},
                    TIntCase{"++1", false, 0}, TIntCase{"--1", false, 0},
                    TIntCase{"2147483648", false, 0}, TIntCase{"-2147483649", false, 0},
                    TIntCase{"99999999999999999999", false, 0},
                    TIntCase{std::string("1\0", 2), false, 0}));

struct TFloatCase {
    std::string Text;
    bool Valid;
    // The sign of a zero matters here: "-0" and "-1e-400" expect -0.0, not 0.0.
    double Value;
};

class StrToFloatTest : public testing::TestWithParam<TFloatCase> {};

TEST_P(StrToFloatTest, AcceptsOnlyADecimalNumberWithThePoint) {
    const TFloatCase& c = GetParam();
    double value = -12345;
    EXPECT_EQ(TryStrToFloat(c.Text, value), c.Valid);
    if (c.Valid) {
        // Exact: the conversion is correctly rounded, like the compiler's own literals.
        EXPECT_EQ(value, c.Value);
        // The comparison above treats 0.0 and -0.0 as equal, so only this check notices a lost
        // minus sign on a zero.
        EXPECT_EQ(std::signbit(value), std::signbit(c.Value));
        EXPECT_EQ(StrToFloat(c.Text), c.Value);
    } else {
        EXPECT_EQ(value, -12345);
        try {
            StrToFloat(c.Text);
            ADD_FAILURE() << "no exception for '" << c.Text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, "'" + c.Text + "' is not a valid floating point value");
        }
    }
}

// Underflow and overflow are treated differently: "1e-400" is accepted as zero, while "1e400" is
// refused. A zero mantissa stays zero under an exponent too large for an int, yet "1e99999999999"
// is an error. Leading blanks, "0x10", "inf" and "nan" are texts that strtod would take, so a
// conversion built on it alone would fail these rows.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrToFloatTest,
    testing::Values(
        TFloatCase{"0", true, 0.0}, TFloatCase{"1.5", true, 1.5}, TFloatCase{"+7", true, 7.0},
        TFloatCase{"-2.25", true, -2.25}, TFloatCase{"0.1", true, 0.1},
        TFloatCase{"1e3", true, 1000.0}, TFloatCase{"1E3", true, 1000.0},
        TFloatCase{"1e+3", true, 1000.0}, TFloatCase{"2.5e-3", true, 2.5e-3},
        TFloatCase{".5", true, 0.5}, TFloatCase{"5.", true, 5.0}, TFloatCase{"-0", true, -0.0},
        TFloatCase{"007.250", true, 7.25},
        TFloatCase{"1.7976931348623157e308", true, 1.7976931348623157e308},
        // Too small for a double is zero, keeping its sign.
        TFloatCase{"1e-400", true, 0.0}, TFloatCase{"-1e-400", true, -0.0},
        TFloatCase{"0.000000e-99999999999", true, 0.0}, TFloatCase{"", false, 0},
        TFloatCase{" 1", false, 0}, TFloatCase{"1 ", false, 0}, TFloatCase{"1,5", false, 0},
        TFloatCase{"0x10", false, 0}, TFloatCase{"inf", false, 0}, TFloatCase{"INF", false, 0},
        TFloatCase{"Infinity", false, 0}, TFloatCase{"nan", false, 0}, TFloatCase{"NAN", false, 0},
        TFloatCase{"1e", false, 0}, TFloatCase{"1e+", false, 0}, TFloatCase{"e3", false, 0},
        TFloatCase{".", false, 0}, TFloatCase{"-", false, 0}, TFloatCase{"+", false, 0},
        TFloatCase{"+-1", false, 0}, TFloatCase{"-+1", false, 0}, TFloatCase{"1.5.2", false, 0},
        TFloatCase{"1e3.5", false, 0}, TFloatCase{"1d3", false, 0}, TFloatCase{"1e400", false, 0},
        TFloatCase{"-1e400", false, 0}, TFloatCase{"1e99999999999", false, 0},
        TFloatCase{std::string("1\0", 2), false, 0}));

struct TFixedCase {
    double Value;
    int Decimals;
    const char* Expected;
};

class FormatFixedDoubleTest : public testing::TestWithParam<TFixedCase> {};

// The value's shortest decimal text is what gets rounded, not its binary value. 2.675 is stored
// slightly below 2.675, so rounding the binary value gives 2.67, while rounding the text "2.675"
// gives 2.68.
TEST_P(FormatFixedDoubleTest, RoundsTheShortestTextHalfAwayFromZero) {
    const TFixedCase& c = GetParam();
    EXPECT_EQ(FormatFixed(c.Value, c.Decimals), c.Expected);
}

// Digits past the shortest text are filled with zeros: -12345678901234567890.0 needs 17
// significant digits, so its last three integer digits print as 000. The sign is decided after
// rounding, which is why -0.005 gives "-0.01" but -0.001 gives "0.00".
INSTANTIATE_TEST_SUITE_P(
    Values, FormatFixedDoubleTest,
    testing::Values(
        // Ties that printf's round-half-to-even (or the binary value) would send down.
        TFixedCase{0.125, 2, "0.13"}, TFixedCase{2.675, 2, "2.68"}, TFixedCase{1.005, 2, "1.01"},
        TFixedCase{0.005, 2, "0.01"}, TFixedCase{-0.005, 2, "-0.01"},
        TFixedCase{0.0005, 3, "0.001"}, TFixedCase{2.5, 0, "3"}, TFixedCase{-2.5, 0, "-3"},
        TFixedCase{0.126, 2, "0.13"}, TFixedCase{0.124, 2, "0.12"}, TFixedCase{1.5, 2, "1.50"},
        TFixedCase{2, 3, "2.000"}, TFixedCase{-0.25, 3, "-0.250"}, TFixedCase{12.3456, 3, "12.346"},
        TFixedCase{1.0 / 3, 3, "0.333"}, TFixedCase{2.0 / 3, 3, "0.667"},
        TFixedCase{0.0049, 2, "0.00"}, TFixedCase{0.00049999, 3, "0.000"},
        // No minus sign on a result that shows zero.
        TFixedCase{-0.001, 2, "0.00"}, TFixedCase{-0.0, 2, "0.00"}, TFixedCase{0, 3, "0.000"},
        TFixedCase{-1e-300, 3, "0.000"}, TFixedCase{5e-324, 2, "0.00"},
        // Carries into a new integer digit.
        TFixedCase{9.995, 2, "10.00"}, TFixedCase{-9.995, 2, "-10.00"},
        TFixedCase{999.9995, 3, "1000.000"}, TFixedCase{0.999, 2, "1.00"}, TFixedCase{0.5, 0, "1"},
        TFixedCase{0.4, 0, "0"}, TFixedCase{1.45, 1, "1.5"},
        // Large values print every integer digit; the shortest text of 1e23 is "1e+23".
        TFixedCase{123456789.125, 2, "123456789.13"},
        TFixedCase{1e20, 2, "100000000000000000000.00"},
        TFixedCase{1e23, 2, "100000000000000000000000.00"},
        TFixedCase{-12345678901234567890.0, 3, "-12345678901234567000.000"}));

struct TFixedFloatCase {
    // Must stay a float: a double member would widen the value and make the test call the double
    // overload instead.
    float Value;
    int Decimals;
    const char* Expected;
};

class FormatFixedFloatTest : public testing::TestWithParam<TFixedFloatCase> {};

TEST_P(FormatFixedFloatTest, StartsFromTheFloatsOwnShortestText) {
    const TFixedFloatCase& c = GetParam();
    EXPECT_EQ(FormatFixed(c.Value, c.Decimals), c.Expected);
}

// The largest float has the shortest text 3.4028235e+38, so the expected string holds those eight
// digits and then 31 zeros before the point.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatFixedFloatTest,
    testing::Values(TFixedFloatCase{1.005f, 2, "1.01"}, TFixedFloatCase{-1.005f, 2, "-1.01"},
                    TFixedFloatCase{0.1f, 2, "0.10"}, TFixedFloatCase{0.125f, 2, "0.13"},
                    TFixedFloatCase{2.675f, 2, "2.68"}, TFixedFloatCase{1.0005f, 3, "1.001"},
                    TFixedFloatCase{3.3f, 3, "3.300"}, TFixedFloatCase{-0.0004f, 3, "0.000"},
                    TFixedFloatCase{16777216.0f, 2, "16777216.00"},
                    TFixedFloatCase{std::numeric_limits<float>::max(), 3,
                                    "340282350000000000000000000000000000000.000"}));

// The same stored number gives two answers depending on the argument's type, so code that widens a
// float to double before formatting can change the last digit shown.
TEST(FormatFixedTest, FloatOverloadDiffersFromWideningToDouble) {
    // 1.005f is 1.00499999523...; as a double its shortest text no longer reads 1.005.
    EXPECT_EQ(FormatFixed(static_cast<double>(1.005f), 2), "1.00");
    EXPECT_EQ(FormatFixed(1.005f, 2), "1.01");
}

// Every value n/1000 in [-100, 100] checked against integer arithmetic: its shortest text is
// exactly n/1000, for doubles and for floats alike (six significant digits survive a float).
TEST(FormatFixedTest, MatchesIntegerRoundingForEveryThousandth) {
    for (int n = -100000; n <= 100000; ++n) {
        const int magnitude = std::abs(n);
        // For n = 1005, (1005 + 5) / 10 is 101, which reads 1.01; for n = 1004 it is 100, which
        // reads 1.00. Working on the magnitude makes negative ties round away from zero as well.
        const int hundredths = (magnitude + 5) / 10; // half away from zero
        // The two decimals are taken one at a time to keep a leading zero: 7 hundredths give
        // "0.07", not "0.7".
        std::string expected = std::to_string(hundredths / 100) + "." +
                               std::to_string(hundredths % 100 / 10) +
                               std::to_string(hundredths % 10);
        // The sign depends on the rounded result: n = -4 rounds to 0 and stays "0.00", while n =
        // -5 rounds to 1 and becomes "-0.01".
        if (n < 0 && hundredths != 0)
            expected = "-" + expected;
        // ASSERT stops at the first mismatch, which keeps one fault from printing a failure for
        // each of the 200001 values.
        ASSERT_EQ(FormatFixed(n / 1000.0, 2), expected) << n;
        ASSERT_EQ(FormatFixed(static_cast<float>(n / 1000.0), 2), expected) << n;
        const std::string three = FormatFixed(n / 1000.0, 3);
        // Three decimals hold n/1000 without loss, so parsing the text must return the identical
        // double. This ties the formatter to the parser.
        ASSERT_EQ(StrToFloat(three), n / 1000.0) << three;
    }
}

TEST(FormatFixedTest, HugeValuesKeepAllIntegerDigits) {
    const std::string max = FormatFixed(std::numeric_limits<double>::max(), 2);
    // The largest double, about 1.8e308, has 309 integer digits; the point and two decimals add
    // three more.
    EXPECT_EQ(max.size(), 309u + 3u);
    EXPECT_EQ(max.substr(0, 17), "17976931348623157");
    // The search starts after the 17 significant digits, and the first character that is not a
    // zero must be the point at index 309, so indexes 17 to 308 are all zeros.
    EXPECT_EQ(max.find_first_not_of('0', 17), 309u);
    EXPECT_EQ(max.substr(309), ".00");
    EXPECT_EQ(FormatFixed(-std::numeric_limits<double>::max(), 3).substr(0, 4), "-179");
}

TEST(FormatFixedTest, NonFiniteValuesHaveTheirOwnTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(FormatFixed(nan, 2), "NAN");
    // Negating a NaN flips its sign bit, which must not show in the text, unlike the sign of an
    // infinity.
    EXPECT_EQ(FormatFixed(-nan, 2), "NAN");
    EXPECT_EQ(FormatFixed(inf, 3), "INF");
    EXPECT_EQ(FormatFixed(-inf, 3), "-INF");
    EXPECT_EQ(FormatFixed(std::numeric_limits<float>::quiet_NaN(), 2), "NAN");
    EXPECT_EQ(FormatFixed(-std::numeric_limits<float>::infinity(), 2), "-INF");
    EXPECT_EQ(FormatFloat("0.000", inf), "INF");
}

// The zeros after the point set the number of decimals, and "0" alone means none. Rounding is the
// same as in FormatFixed, so the tie -0.0625 becomes -0.063.
TEST(FormatFloatTest, PatternsGiveTheirNumberOfDecimals) {
    EXPECT_EQ(FormatFloat("0.00", 0.125), "0.13");
    EXPECT_EQ(FormatFloat("0.000", 0.125), "0.125");
    EXPECT_EQ(FormatFloat("0.000", -0.0625), "-0.063");
    EXPECT_EQ(FormatFloat("0.00", 1.005f), "1.01");
    // 2.0005f is stored as about 2.00049996 and would give 2.000 once widened to double, so 2.001
    // shows that the float type is kept on this path too.
    EXPECT_EQ(FormatFloat("0.000", 2.0005f), "2.001");
    EXPECT_EQ(FormatFloat("0", 2.5), "3");
    EXPECT_EQ(FormatFloat("0.0", 0.25), "0.3");
}

// A point needs at least one zero after it, and exactly one zero must stand before it. Other
// picture characters, a comma and trailing text are refused rather than ignored.
TEST(FormatFloatTest, UnknownPatternIsAnError) {
    for (const char* pattern : {"", "0.", "#.##", "0,00", "00.00", "0.0#", "0.00e"})
        EXPECT_THROW(FormatFloat(pattern, 1.0), Exception) << pattern;
    EXPECT_THROW(FormatFixed(1.0, -1), Exception);
}

} // namespace
