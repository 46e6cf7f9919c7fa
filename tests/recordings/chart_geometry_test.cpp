// The chart's pure geometry: the time-step table and the choice among its steps, the mappings
// from data to pixels (truncation, zero range, NaN, values off the scale), grid times and labels.

#include "Samples.h"

#include "recordings/ChartGeometry.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Checks the chart's arithmetic through free functions and TChartMapping alone, with no window or
// painter. Times are doubles counted in days, which is why a second is 1/86400 here.
// ChooseTimeStep answers with an index into TimeSteps, while GridTimes takes the step itself, so
// the numbers in the tests are positions in that table, and the first test ties each position to
// its length. The mapping tests start from the plot that Plot builds, and the grid tests mostly
// compare labels, whose rounding to milliseconds hides the tiny errors of adding steps.
constexpr double Second = 1.0 / 86400;

TEST(TimeStepsTest, EachStepIsTheNearestDoubleToItsSecondsOverADay) {
    // The order is that of TimeSteps: inserting or moving a step shifts the indices expected
    // further down, such as 22 for 5 s and 8 for a day.
    const long double seconds[30] = {
        365 * 86400.0L, 364 * 86400.0L, 30 * 86400.0L, 15 * 86400.0L, 10 * 86400.0L, 5 * 86400.0L,
        3 * 86400.0L,   2 * 86400.0L,   86400.0L,      12 * 3600.0L,  6 * 3600.0L,   3 * 3600.0L,
        2 * 3600.0L,    3600.0L,        1800.0L,       900.0L,        600.0L,        300.0L,
        60.0L,          30.0L,          15.0L,         10.0L,         5.0L,          1.0L,
        0.5L,           0.25L,          0.1L,          0.05L,         0.025L,        0.01L};
    for (int i = 0; i < 30; ++i) {
        const long double exact = seconds[i] / 86400.0L;
        const double step = TimeSteps[i];
        const long double error = std::fabs(static_cast<long double>(step) - exact);
        // If neither neighbouring double lies closer to the exact quotient, no other double does,
        // so two comparisons are enough. A tie passes.
        const double below = std::nextafter(step, 0.0);
        const double above = std::nextafter(step, 1e9);
        EXPECT_LE(error, std::fabs(static_cast<long double>(below) - exact)) << "index " << i;
        EXPECT_LE(error, std::fabs(static_cast<long double>(above) - exact)) << "index " << i;
    }
    EXPECT_EQ(TimeSteps[1], 364.0); // not 365: index 0 is only the fallback
}

struct TStepCase {
    const char* Name;
    int PlotWidth, LabelWidth;
    double TimeMin, TimeMax;
    int Expected;
};

class ChooseTimeStepTest : public testing::TestWithParam<TStepCase> {};

TEST_P(ChooseTimeStepTest, TakesTheFinestStepWhoseLabelsFit) {
    const TStepCase& c = GetParam();
    EXPECT_EQ(ChooseTimeStep(c.PlotWidth, c.LabelWidth, c.TimeMin, c.TimeMax), c.Expected);
}

const double Noon = ToDateTime(2008, 12, 31, 12, 0, 0);

// A step fits when range / step labels of 68 pixels (the label's 60 and 8 more) go into the plot.
// For a day in 1000 pixels, 2 hours needs 12 x 68 = 816 and fits, while 1 hour needs 1632. The
// widths 679 and 681 stand on either side of the limit of 680, where rounding of the times could
// tip the result. A zero or reversed range needs no room and gets the finest step, 29, unless the
// width is negative.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseTimeStepTest,
    testing::Values(
        // 1 s would need 68 x 10 = 680 pixels, 5 s needs 136.
        TStepCase{"TenSecondsIn655", 655, 60, Noon, Noon + 10 * Second, 22},
        TStepCase{"TenSecondsIn679", 679, 60, Noon, Noon + 10 * Second, 22},
        TStepCase{"TenSecondsIn681", 681, 60, Noon, Noon + 10 * Second, 23},
        TStepCase{"OneDayIn1000", 1000, 60, Noon, Noon + 1, 12},        // 2 hours
        TStepCase{"ThreeDaysIn655", 655, 60, Noon, Noon + 3, 9},        // 12 hours
        TStepCase{"TwoYearsIn655", 655, 60, Noon, Noon + 730, 1},       // 364 days
        TStepCase{"CenturyIn655", 655, 60, Noon, Noon + 36524, 0},      // nothing fits
        TStepCase{"ZeroPlotWidth", 0, 60, Noon, Noon + 10 * Second, 0}, // fallback
        TStepCase{"NegativePlotWidth", -35, 60, Noon, Noon + 10 * Second, 0},
        TStepCase{"ZeroRange", 655, 60, Noon, Noon, 29},
        TStepCase{"ZeroRangeNegativeWidth", -35, 60, Noon, Noon, 0},
        TStepCase{"NoSamples", 655, 60, 1.7e300, -1.7e300, 29}),
    [](const testing::TestParamInfo<TStepCase>& testInfo) {
        // gtest builds the test's name from this, so each case needs its own name, made of
        // letters, digits and underscores.
        return std::string(testInfo.param.Name);
    });

// Ten units over 512 pixels give 51.2 pixels a unit, and y grows downwards: value 0 is at 532,
// value 10 at 20. The plot spans x from 80 to 735.
TChartMapping Plot(double timeMin, double timeMax) {
    TChartMapping map;
    map.PlotLeft = 80;
    map.PlotBottom = 532;
    map.PlotWidth = 655;
    map.PlotHeight = 512;
    map.TimeMin = timeMin;
    map.TimeMax = timeMax;
    map.ValueMin = 0;
    map.ValueMax = 10;
    return map;
}

TEST(ChartMappingTest, MapsTheRangesOntoThePlotEdges) {
    const TChartMapping map = Plot(Noon, Noon + 10 * Second);
    EXPECT_EQ(map.TimeToX(Noon), 80);
    EXPECT_EQ(map.TimeToX(Noon + 10 * Second), 80 + 655);
    EXPECT_EQ(map.TimeToX(Noon + 5 * Second), 80 + 327); // 327.5 truncated
    EXPECT_EQ(map.ValueToY(0), 532);
    EXPECT_EQ(map.ValueToY(10), 532 - 512);
    EXPECT_EQ(map.ValueToY(5), 532 - 256);
    EXPECT_EQ(map.ValueToY(0.01), 531); // 531.488 truncated
}

TEST(ChartMappingTest, TruncatesTowardZeroAboveTheImage) {
    TChartMapping map = Plot(Noon, Noon + 1);
    // Ten pixels a unit from a bottom at 10 puts most of the plot at negative y, the only place
    // where truncating and rounding down differ: -0.05 becomes 0, not -1.
    map.PlotBottom = 10;
    map.PlotHeight = 100;
    // 10 - 10.5 * 10 = -95: whole; 10 - (10.05) * 10 = -90.5 -> -90, not -91.
    EXPECT_EQ(map.ValueToY(10.5), -95);
    EXPECT_EQ(map.ValueToY(1.005), 0); // 10 - 10.05 = -0.05 -> 0
}

TEST(ChartMappingTest, ValuesOffTheScaleLieBeyondTheFrame) {
    // The mapping does not clip to the plot: 12 gives 532 - 614.4, truncated to -82, and -1 gives
    // 583.
    const TChartMapping map = Plot(Noon, Noon + 1);
    EXPECT_LT(map.ValueToY(12.0), 532 - 512 - 1); // above the frame's top line
    EXPECT_GT(map.ValueToY(-1.0), 532);           // below the frame's bottom line
}

TEST(ChartMappingTest, HugeAndInfiniteValuesAreClampedNotOverflowed) {
    // Converting a double outside int's range is undefined in C++, so the limit has to be applied
    // before the cast. High values go to the negative limit because y grows downwards.
    const TChartMapping map = Plot(Noon, Noon + 1);
    EXPECT_EQ(map.ValueToY(1e30), -PixelLimit);
    EXPECT_EQ(map.ValueToY(-1e30), PixelLimit);
    EXPECT_EQ(map.ValueToY(std::numeric_limits<double>::infinity()), -PixelLimit);
    EXPECT_EQ(map.ValueToY(-std::numeric_limits<double>::infinity()), PixelLimit);
    EXPECT_EQ(map.ValueToY(std::numeric_limits<double>::max()), -PixelLimit);
    // NaN compares false with both limits, so clamping by comparison alone would let it reach the
    // cast.
    EXPECT_EQ(TruncToPixel(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(TruncToPixel(-2.9), -2);
    EXPECT_EQ(TruncToPixel(2.9), 2);
}

TEST(ChartMappingTest, AZeroTimeRangePutsEveryPointAtTheMiddle) {
    // Dividing by this range would give NaN or infinity. The middle, 80 + 327 = 407, is used even
    // for a time outside the range.
    const TChartMapping map = Plot(Noon, Noon);
    EXPECT_EQ(map.TimeToX(Noon), 80 + 655 / 2);
    EXPECT_EQ(map.TimeToX(Noon + 1), 80 + 655 / 2);
}

TEST(GridTimesTest, FirstLineIsTheNextMultipleOfTheStep) {
    const double first = ToDateTime(2008, 12, 31, 12, 0, 3, 200);
    const double last = ToDateTime(2008, 12, 31, 12, 0, 27, 0);
    // Step 22 is 5 s: from 12:00:03.2 the lines fall at 5, 10, 15, 20 and 25 s, and 30 would pass
    // the end at 27.
    const std::vector<double> times = GridTimes(first, last, TimeSteps[22]);
    ASSERT_EQ(times.size(), 5u);
    EXPECT_EQ(TimeLabel(times[0]), "12:00:05.000\n 2008.12.31");
    EXPECT_EQ(TimeLabel(times[1]), "12:00:10.000\n 2008.12.31");
    EXPECT_EQ(TimeLabel(times[4]), "12:00:25.000\n 2008.12.31");
}

TEST(GridTimesTest, TheLastLineMayFallOnTheLatestSample) {
    const double first = ToDateTime(2008, 12, 31, 12, 0, 3, 200);
    const double last = ToDateTime(2008, 12, 31, 12, 0, 25, 0);
    const std::vector<double> times = GridTimes(first, last, TimeSteps[22]);
    // 12:00:25 itself counts when the accumulated time does not overshoot it.
    ASSERT_GE(times.size(), 4u);
    // Whether or not rounding admits a fifth line, none may lie past the latest sample.
    EXPECT_LE(times.back(), last);
    EXPECT_EQ(TimeLabel(times[3]), "12:00:20.000\n 2008.12.31");
}

TEST(GridTimesTest, ADayStepFallsOnMidnights) {
    const double first = ToDateTime(2008, 12, 30, 13, 0, 0);
    const double last = ToDateTime(2009, 1, 2, 9, 0, 0);
    const std::vector<double> times = GridTimes(first, last, TimeSteps[8]);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(TimeLabel(times[0]), "00:00:00.000\n 2008.12.31");
    EXPECT_EQ(TimeLabel(times[1]), "00:00:00.000\n 2009.01.01");
    EXPECT_EQ(TimeLabel(times[2]), "00:00:00.000\n 2009.01.02");
}

TEST(GridTimesTest, AZeroRangeHasItsOneTimeAndNoSamplesHaveNone) {
    // Noon is itself a multiple of the 0.01 s step, so the first multiple is also the last time
    // allowed.
    EXPECT_EQ(GridTimes(Noon, Noon, TimeSteps[29]), std::vector<double>{Noon});
    EXPECT_TRUE(GridTimes(1.7e300, -1.7e300, TimeSteps[29]).empty());
}

TEST(GridTimesTest, AStepTooFineForTheTimesEndsTheLoop) {
    // Below the resolution of the times the accumulation would never move on.
    const std::vector<double> times = GridTimes(1e12, 1e12 + 1, 1e-9);
    // Doubles near 1e12 lie about 0.00012 apart, so adding 1e-9 gives the same number back; only
    // the time already reached remains.
    EXPECT_EQ(times.size(), 1u);
}

TEST(GridValuesTest, ElevenLinesFromZeroToTen) {
    // Both ends count, hence 11 lines and not 10. Whole numbers add without error, so exact
    // comparison holds.
    const std::vector<double> values = GridValues(0, 10, 1.0);
    ASSERT_EQ(values.size(), 11u);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i], static_cast<double>(i));
}

// In the rounding case 59.999 s plus 0.6 ms comes to 59.9996 s, which must carry through minute,
// hour and day into the new year rather than show 60 seconds.
TEST(ChartLabelTest, Texts) {
    EXPECT_EQ(TimeLabel(ToDateTime(2008, 12, 31, 12, 30, 0)), "12:30:00.000\n 2008.12.31");
    // Rounded to the nearest millisecond.
    EXPECT_EQ(TimeLabel(ToDateTime(2008, 12, 31, 23, 59, 59, 999) + 0.0006 / 86400),
              "00:00:00.000\n 2009.01.01");
    EXPECT_EQ(ValueLabel(0), "0.00");
    EXPECT_EQ(ValueLabel(10), "10.00");
}

} // namespace
