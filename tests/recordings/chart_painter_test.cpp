// The chart painted into offscreen images: the empty chart, values beyond the frame, stored order
// when time goes back, a zero time range, NaN and huge values, a tiny image, a rejected time
// stamp, and pixel equality of the reduced and the plain data line on large recordings.

#include "Samples.h"

#include "platform/Exception.h"
#include "recordings/ChartPainter.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {

const QRgb White = qRgb(255, 255, 255);
const QRgb Black = qRgb(0, 0, 0);
const QRgb Silver = qRgb(192, 192, 192);
const QRgb Blue = qRgb(0, 0, 255);

struct TChart {
    TChartPainter Painter;
    QImage Image;
};

TChart Render(const std::vector<TFSData>& records, int width = 755, int height = 612,
              bool reduce = true) {
    TChart chart;
    chart.Painter.Reduce = reduce;
    chart.Image = QImage(width, height, QImage::Format_RGB32);
    chart.Image.fill(qRgb(1, 2, 3));
    QPainter canvas(&chart.Image);
    chart.Painter.Draw(canvas, width, height, records);
    return chart;
}

int CountInRect(const QImage& image, QRgb colour, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = std::max(top, 0); y <= std::min(bottom, image.height() - 1); ++y)
        for (int x = std::max(left, 0); x <= std::min(right, image.width() - 1); ++x)
            count += image.pixel(x, y) == colour;
    return count;
}

// Rows between left and right that hold at least one pixel of the colour.
std::vector<int> RowsWith(const QImage& image, QRgb colour, int left, int right, int top,
                          int bottom) {
    std::vector<int> rows;
    for (int y = top; y <= bottom; ++y)
        if (CountInRect(image, colour, left, y, right, y) > 0)
            rows.push_back(y);
    return rows;
}

std::vector<int> ColumnsWith(const QImage& image, QRgb colour, int left, int right, int top,
                             int bottom) {
    std::vector<int> columns;
    for (int x = left; x <= right; ++x)
        if (CountInRect(image, colour, x, top, x, bottom) > 0)
            columns.push_back(x);
    return columns;
}

bool IsDark(QRgb pixel) {
    return qGray(pixel) < 128;
}

int CountDark(const QImage& image, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = std::max(top, 0); y <= std::min(bottom, image.height() - 1); ++y)
        for (int x = std::max(left, 0); x <= std::min(right, image.width() - 1); ++x)
            count += IsDark(image.pixel(x, y));
    return count;
}

TEST(ChartPainterTest, ConstructorSetsMarginsAndValueRange) {
    const TChartPainter painter;
    EXPECT_EQ(painter.MarginLeft, 80);
    EXPECT_EQ(painter.MarginRight, 20);
    EXPECT_EQ(painter.MarginTop, 20);
    EXPECT_EQ(painter.MarginBottom, 80);
    EXPECT_EQ(painter.ValueMin, 0.0);
    EXPECT_EQ(painter.ValueMax, 10.0);
}

TEST(ChartPainterTest, EmptyChartShowsFrameGridAndValueAxisOnly) {
    const TChart chart = Render({});
    const QImage& image = chart.Image;
    const TChartPainter& p = chart.Painter;
    EXPECT_EQ(p.PlotLeft, 80);
    EXPECT_EQ(p.PlotBottom, 612 - 80);
    EXPECT_EQ(p.PlotWidth, 755 - 100);
    EXPECT_EQ(p.PlotHeight, 612 - 100);
    EXPECT_EQ(p.TimeMin, 1.7e300);
    EXPECT_EQ(p.TimeMax, -1.7e300);
    const int left = p.PlotLeft, right = p.PlotLeft + p.PlotWidth - 1;
    const int top = p.PlotBottom - p.PlotHeight, bottom = p.PlotBottom - 1;

    // The whole bitmap is painted: white in the corners and the margins.
    EXPECT_EQ(image.pixel(0, 0), White);
    EXPECT_EQ(image.pixel(754, 611), White);
    EXPECT_EQ(image.pixel(754, 0), White);

    // A one-pixel black frame just outside the plot area (the grid line for 0 dots the bottom).
    EXPECT_EQ(CountInRect(image, Black, left - 1, top, left - 1, bottom), bottom - top + 1);
    EXPECT_EQ(CountInRect(image, Black, right + 1, top, right + 1, bottom), bottom - top + 1);
    EXPECT_EQ(CountInRect(image, Black, left, top - 1, right, top - 1), right - left + 1);
    EXPECT_GT(CountInRect(image, Black, left, bottom + 1, right, bottom + 1), 0);

    // Eleven dotted silver lines for 0, 1, ... 10, and no vertical grid line.
    const std::vector<int> rows = RowsWith(image, Silver, left, right, top - 1, bottom + 1);
    ASSERT_EQ(rows.size(), 11u);
    for (int v = 0; v <= 10; ++v)
        EXPECT_EQ(rows[10 - v], p.Mapping().ValueToY(v)) << v;
    const int oneRow = CountInRect(image, Silver, left, rows[5], right, rows[5]);
    EXPECT_GT(oneRow, (right - left) / 4);     // dotted ...
    EXPECT_LT(oneRow, (right - left) * 3 / 4); // ... not solid
    EXPECT_TRUE(ColumnsWith(image, Silver, left, right, rows[5] + 2, rows[4] - 2).empty());

    // No data line, no time labels; the value labels stand in the left margin.
    EXPECT_EQ(CountInRect(image, Blue, 0, 0, 754, 611), 0);
    EXPECT_EQ(CountDark(image, left, p.PlotBottom + 15, 754, 611), 0);
    EXPECT_GT(CountDark(image, 1, top - 10, left - 14, p.PlotBottom + 10), 0);
    // Value axis ticks reach eight pixels left of the plot.
    EXPECT_EQ(image.pixel(left - 8, p.Mapping().ValueToY(5)), Black);
}

TEST(ChartPainterTest, ValuesAboveAndBelowTheScaleLieOutsideTheFrame) {
    const TChart chart =
        Render({Sample(StampAfterMidnight(0), 12.0f), Sample(StampAfterMidnight(100), 12.0f),
                Sample(StampAfterMidnight(200), -1.0f), Sample(StampAfterMidnight(300), -1.0f)},
               755, 180); // low enough for 12 to stay on the bitmap
    const TChartPainter& p = chart.Painter;
    const int top = p.PlotBottom - p.PlotHeight;
    const int y12 = p.Mapping().ValueToY(12.0), yMinus1 = p.Mapping().ValueToY(-1.0);
    ASSERT_LT(y12, top - 1);
    ASSERT_GT(yMinus1, p.PlotBottom);
    ASSERT_GE(y12, 0);
    EXPECT_GT(CountInRect(chart.Image, Blue, 0, y12, 754, y12), 10);
    EXPECT_GT(CountInRect(chart.Image, Blue, 0, yMinus1, 754, yMinus1), 10);
    // Nothing is clipped to the plot area, but inside it the line only crosses.
    EXPECT_LT(CountInRect(chart.Image, Blue, 0, top, 754, p.PlotBottom - 1), p.PlotHeight * 3);
}

TEST(ChartPainterTest, TimeLabelsAndGridFollowTheChosenStep) {
#ifdef _WIN32
    // The step follows the width of a time label, and the counts below are those of the Linux
    // fonts; Windows' Tahoma is wider and takes the 10-second step.
    GTEST_SKIP() << "counts for the Linux fonts";
#endif
    // 12:00:03.20 to 12:00:27: the 5-second step; lines at :05, :10, :15, :20, :25.
    const TChart chart = Render({Sample(Stamp(2008, 12, 31, 12, 0, 3, 20), 5.0f),
                                 Sample(Stamp(2008, 12, 31, 12, 0, 27, 0), 5.0f)});
    const TChartPainter& p = chart.Painter;
    const int top = p.PlotBottom - p.PlotHeight;
    const std::vector<int> columns =
        ColumnsWith(chart.Image, Silver, p.PlotLeft, p.PlotLeft + p.PlotWidth - 1, top + 2,
                    p.Mapping().ValueToY(9) - 2);
    ASSERT_EQ(columns.size(), 5u);
    EXPECT_EQ(columns[0], p.Mapping().TimeToX(ToDateTime(2008, 12, 31, 12, 0, 5)));
    // A tick and a label under each line.
    for (const int x : columns) {
        EXPECT_EQ(chart.Image.pixel(x, p.PlotBottom + 6), Black);
        EXPECT_GT(CountDark(chart.Image, x - 40, p.PlotBottom + 15, x + 40, p.PlotBottom + 47), 0);
    }
}

TEST(ChartPainterTest, SamplesGoingBackInTimeAreJoinedInStoredOrder) {
    // Stored: 0 s at 1, 10 s at 9, 5 s at 1. In time order the line would run flat from 0 s to
    // 5 s; in stored order it rises straight from 0 s to 10 s and then runs back to the left.
    const TChart chart =
        Render({Sample(StampAfterMidnight(0), 1.0f), Sample(StampAfterMidnight(1000), 9.0f),
                Sample(StampAfterMidnight(500), 1.0f)});
    const TChartMapping map = chart.Painter.Mapping();
    const int x5 = map.TimeToX(map.TimeMin + 5.0 / 86400);
    const int x2 = map.TimeToX(map.TimeMin + 2.5 / 86400);
    const int y5 = map.ValueToY(5.0), y1 = map.ValueToY(1.0);
    EXPECT_GT(CountInRect(chart.Image, Blue, x5 - 1, y5 - 1, x5 + 1, y5 + 1), 0);
    EXPECT_EQ(CountInRect(chart.Image, Blue, x2 - 1, y1 - 1, x2 + 1, y1 + 1), 0);
}

TEST(ChartPainterTest, AZeroTimeRangeDrawsAtTheMiddleWithOneTimeLabel) {
    for (const size_t count : {1u, 3u}) {
        std::vector<TFSData> records;
        for (size_t i = 0; i < count; ++i)
            records.push_back(Sample(Stamp(2008, 12, 31, 12, 0, 0), 2.0f + 3.0f * i));
        const TChart chart = Render(records);
        const TChartPainter& p = chart.Painter;
        const int middle = p.PlotLeft + p.PlotWidth / 2;
        const int top = p.PlotBottom - p.PlotHeight;
        const std::vector<int> blue =
            ColumnsWith(chart.Image, Blue, 0, chart.Image.width() - 1, 0, chart.Image.height() - 1);
        EXPECT_EQ(blue, std::vector<int>{middle}) << count;
        // One vertical grid line, one tick and one label, all at the middle.
        const std::vector<int> grid =
            ColumnsWith(chart.Image, Silver, p.PlotLeft, p.PlotLeft + p.PlotWidth - 1, top + 2,
                        p.Mapping().ValueToY(9) - 2);
        EXPECT_EQ(grid, std::vector<int>{middle}) << count;
        const std::vector<int> labels = ColumnsWith(chart.Image, Black, 0, chart.Image.width() - 1,
                                                    p.PlotBottom + 15, chart.Image.height() - 1);
        ASSERT_FALSE(labels.empty());
        const int half = QFontMetrics(QFont()).horizontalAdvance("23:59:59.999") / 2 + 1;
        EXPECT_GE(labels.front(), middle - half);
        EXPECT_LE(labels.back(), middle + half);
    }
}

TEST(ChartPainterTest, NaNBreaksTheLineAndLoneSamplesShowAsDots) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TChart chart =
        Render({Sample(StampAfterMidnight(0), 5.0f), Sample(StampAfterMidnight(500), nan),
                Sample(StampAfterMidnight(1000), 5.0f)});
    const TChartMapping map = chart.Painter.Mapping();
    const int y = map.ValueToY(5.0);
    const int x0 = map.TimeToX(map.TimeMin), x10 = map.TimeToX(map.TimeMax);
    EXPECT_EQ(chart.Image.pixel(x0, y), Blue);
    EXPECT_EQ(chart.Image.pixel(x10, y), Blue);
    EXPECT_EQ(CountInRect(chart.Image, Blue, 0, 0, 754, 611), 2);

    const TChart allNaN =
        Render({Sample(StampAfterMidnight(0), nan), Sample(StampAfterMidnight(100), nan)});
    EXPECT_EQ(CountInRect(allNaN.Image, Blue, 0, 0, 754, 611), 0);
}

TEST(ChartPainterTest, HugeAndInfiniteValuesArePaintedWithoutOverflow) {
    const float inf = std::numeric_limits<float>::infinity();
    const TChart chart =
        Render({Sample(StampAfterMidnight(0), 5.0f), Sample(StampAfterMidnight(100), 3e38f),
                Sample(StampAfterMidnight(200), -inf), Sample(StampAfterMidnight(300), inf),
                Sample(StampAfterMidnight(400), 5.0f)});
    const TChartMapping map = chart.Painter.Mapping();
    // The steep segments cross the whole plot.
    EXPECT_GT(CountInRect(chart.Image, Blue, map.PlotLeft, map.ValueToY(10),
                          map.PlotLeft + map.PlotWidth, map.ValueToY(0)),
              map.PlotHeight);
}

TEST(ChartPainterTest, ATinyImageTakesTheFallbackStepAndPaints) {
    const std::vector<TFSData> records = {Sample(StampAfterMidnight(0), 1.0f),
                                          Sample(StampAfterMidnight(6000), 2.0f)};
    for (const QSize size : {QSize(90, 90), QSize(100, 100), QSize(1, 1), QSize(30, 500)}) {
        const TChart chart = Render(records, size.width(), size.height());
        EXPECT_LE(chart.Painter.PlotWidth, 0);
        EXPECT_EQ(chart.Image.pixel(0, 0), White);
    }
}

TEST(ChartPainterTest, ARejectedTimeStampStopsTheDrawingBeforeAnythingIsPainted) {
    TFSData bad = Sample(StampAfterMidnight(0), 1.0f);
    bad.Time.Month = 0x13;
    TChartPainter painter;
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    QPainter canvas(&image);
    EXPECT_THROW(painter.Draw(canvas, 200, 200, {Sample(StampAfterMidnight(0), 1.0f), bad}),
                 EConvertError);
    canvas.end();
    EXPECT_EQ(CountInRect(image, qRgb(1, 2, 3), 0, 0, 199, 199), 200 * 200);
}

// A random walk of time-ordered samples, several to a pixel column, with spikes, flat stretches,
// NaN gaps and values off the scale: everything the reduction has to get right.
std::vector<TFSData> Recording(size_t count, uint32_t seed, bool withGaps) {
    std::mt19937 random(seed);
    std::normal_distribution<float> step(0.0f, 0.15f);
    std::uniform_int_distribution<int> dice(0, 999);
    std::vector<TFSData> records;
    records.reserve(count);
    float value = 5.0f;
    int64_t hundredths = 0;
    for (size_t i = 0; i < count; ++i) {
        const int roll = dice(random);
        value += step(random) - 0.002f * (value - 5.0f); // wanders, but around the scale
        float shown = value;
        if (roll < 3)
            shown = value + 40.0f; // spike far above the frame
        else if (roll < 6)
            shown = -30.0f;
        else if (roll < 8 && withGaps)
            shown = std::numeric_limits<float>::quiet_NaN();
        else if (roll < 60)
            shown = std::round(value); // flat runs that share pixels
        records.push_back(Sample(StampAfterMidnight(hundredths), shown));
        hundredths += dice(random) < 900 ? 1 : (dice(random) < 500 ? 0 : 37);
    }
    return records;
}

struct TEqualityCase {
    const char* Name;
    size_t Count;
    int Width, Height;
    bool Gaps;
    bool Backwards;
};

class ReducedLineTest : public testing::TestWithParam<TEqualityCase> {};

TEST_P(ReducedLineTest, GivesThePixelsOfStrokingEverySegment) {
    const TEqualityCase& c = GetParam();
    std::vector<TFSData> records = Recording(c.Count, static_cast<uint32_t>(c.Count), c.Gaps);
    if (c.Backwards) // a saw-tooth: every few hundred samples time jumps back
        for (size_t i = 0; i < records.size(); ++i)
            records[i].Time = StampAfterMidnight(static_cast<int64_t>((i * 7919) % 50000));
    const TChart reduced = Render(records, c.Width, c.Height, true);
    const TChart plain = Render(records, c.Width, c.Height, false);
    ASSERT_EQ(reduced.Image.size(), plain.Image.size());
    int differences = 0;
    for (int y = 0; y < plain.Image.height(); ++y)
        for (int x = 0; x < plain.Image.width(); ++x)
            differences += reduced.Image.pixel(x, y) != plain.Image.pixel(x, y);
    EXPECT_EQ(differences, 0);
    EXPECT_GT(CountInRect(plain.Image, Blue, 0, 0, c.Width - 1, c.Height - 1), c.Width / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, ReducedLineTest,
    testing::Values(TEqualityCase{"Million1280x800", 1000000, 1280, 800, false, false},
                    TEqualityCase{"MillionWithGaps", 1000000, 1280, 800, true, false},
                    TEqualityCase{"Dense300x200", 200000, 300, 200, true, false},
                    TEqualityCase{"Sparse", 700, 1280, 800, true, false},
                    TEqualityCase{"TallNarrow", 300000, 160, 900, false, false},
                    TEqualityCase{"TimeGoesBack", 100000, 755, 612, true, true}),
    [](const testing::TestParamInfo<TEqualityCase>& testInfo) {
        return std::string(testInfo.param.Name);
    });

} // namespace
