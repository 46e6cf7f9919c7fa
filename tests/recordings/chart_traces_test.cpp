// The logic traces: the rows drawn from the summaries against stroking every step of every input,
// pixel for pixel, at 10 k samples in every time order, whole and zoomed; at 10 M the columns from
// the summaries against looking at every sample; and the painter's layout with traces on (plot
// above, rows, time axis under them) while with none the chart is the chart as it always was.

#include "Samples.h"

#include "recordings/ChartPainter.h"
#include "recordings/ChartTraces.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// The order of the enumerators matters: the value indexes TimesNames and is added to the seed in
// Recording, so a new one needs a name at the same position and a case in the switch.
enum class TTimes { Ordered, SetBack, Restart100, Random };

// Splits a count of hundredths of a second from 1 December 2008 into calendar fields: 8640000
// becomes 2 December, 00:00:00.00. Days are added without a carry into the next month, so the
// count must not be negative and must stay below 31 days.
TBcdTimeStamp StampFrom(int64_t hundredths) {
    const int64_t seconds = hundredths / 100;
    return Stamp(2008, 12, 1 + static_cast<int>(seconds / 86400),
                 static_cast<int>(seconds / 3600 % 24), static_cast<int>(seconds / 60 % 60),
                 static_cast<int>(seconds % 60), static_cast<int>(hundredths % 100));
}

// Inputs switching at every sample, every few, rarely, at random, once, and never; the recorded
// edges marked now and then.
std::vector<TFSData> Recording(size_t count, TTimes times) {
    // A fixed seed makes a case give the same recording on every run, so a failing column or pixel
    // can be reproduced.
    std::mt19937 random(static_cast<uint32_t>(count) + static_cast<uint32_t>(times));
    std::vector<TFSData> records(count);
    uint8_t noisy = 0;
    for (size_t i = 0; i < count; ++i) {
        TFSData& s = records[i];
        if (random() % 37 == 0)
            noisy ^= 1;
        // Bit 0 flips at every sample, bit 1 every 3, bit 2 every 500 and bit 3 whenever noisy
        // does. Bit 4 flips after about a seventh of the recording, 1429 samples at a count of
        // 10000, where the + 1 keeps the divisor above zero. Bit 5 rises once past the middle, bit
        // 6 is high for three samples in each thousand, and bit 7 stays low.
        const uint8_t din = static_cast<uint8_t>((i % 2) | (i / 3 % 2) << 1 | (i / 500 % 2) << 2 |
                                                 noisy << 3 | (i / (count / 7 + 1) % 2) << 4 |
                                                 (i > count / 2) << 5 | (i % 1000 < 3) << 6);
        // The first sample has no predecessor and is compared with itself, so it gets no edge.
        const uint8_t before = i ? records[i - 1].DigitalIn : din;
        s.DigitalIn = din;
        // Only about a third of the samples get their edges recorded, so many level changes show
        // up in DigitalIn alone.
        if (random() % 3 == 0) {
            s.ExtRising = static_cast<uint8_t>(din & ~before);
            s.ExtFalling = static_cast<uint8_t>(before & ~din);
        }
        s.AnalogIn = 5;
        int64_t t = static_cast<int64_t>(i);
        switch (times) {
        case TTimes::Ordered:
            break;
        case TTimes::SetBack:
            // Integer division gives the quarter, and each quarter is set back by another fifth of
            // the count. At 10000, samples 2500, 5000 and 7500 land on times 500, 1000 and 1500,
            // so the quarters overlap and no time is negative. The count must be at least 4, or
            // count / 4 is zero.
            t -= static_cast<int64_t>(i / (count / 4) * count / 5);
            break;
        case TTimes::Restart100:
            // Every time from 0 to 99 recurs throughout the recording, so samples far apart in
            // storage share a column.
            t = static_cast<int64_t>(i % 100);
            break;
        case TTimes::Random:
            t = random() % static_cast<int64_t>(count);
            break;
        }
        // Adds one day, so times start on 2 December. Ten million ordered samples last 100000
        // seconds and therefore run past midnight into 3 December.
        s.Time = StampFrom(t + 8640000);
    }
    return records;
}

const char* const TimesNames[] = {"Ordered", "SetBack", "Restart100", "Random"};

struct TTraceCase {
    TTimes Times;
    size_t Count;
};

std::string CaseName(const testing::TestParamInfo<TTraceCase>& param) {
    return std::string(TimesNames[static_cast<int>(param.param.Times)]) + "_" +
           std::to_string(param.param.Count);
}

// The views: the whole, the middle half, a tenth at the start, and so far in that samples stand
// many columns apart.
std::vector<TChartMapping> Views(const TChartIndex& index) {
    std::vector<TChartMapping> views;
    const double length = index.TimeMax() - index.TimeMin();
    // Each pair is a start and end as fractions of the whole time range. For 10000 ordered samples
    // the 3e-4 view spans about 3 samples over 700 pixels; for Restart100 it runs from 39.6 to
    // 39.63 hundredths, between two sample times, and so holds no sample.
    for (const auto& [from, to] : std::vector<std::pair<double, double>>{
             {0, 1}, {0.25, 0.75}, {0, 0.1}, {0.4, 0.4 + 3e-4}, {0.9, 1}}) {
        TChartMapping map;
        map.PlotLeft = 80;
        map.PlotWidth = 700;
        map.PlotBottom = 300;
        map.PlotHeight = 280;
        map.TimeMin = index.TimeMin() + from * length;
        map.TimeMax = index.TimeMin() + to * length;
        views.push_back(map);
    }
    return views;
}

class TracePixelsTest : public ::testing::TestWithParam<TTraceCase> {};

TEST_P(TracePixelsTest, RowsAreThePixelsOfStrokingEveryStep) {
    const std::vector<TFSData> records = Recording(GetParam().Count, GetParam().Times);
    TChartIndex index;
    index.Build(records);
    TChartStats stats;
    stats.Build(records);
    int view = 0;
    for (const TChartMapping& map : Views(index)) {
        // 0x29 selects inputs 0, 3 and 5, which leaves gaps in the mask, so an input's number is
        // not its position among the selected ones.
        for (const uint8_t inputs : {uint8_t{0xFF}, uint8_t{0x29}}) {
            SCOPED_TRACE(testing::Message() << "view " << view << " inputs " << int(inputs));
            QImage reduced(900, 460, QImage::Format_RGB32), plain = reduced;
            reduced.fill(Qt::white);
            plain.fill(Qt::white);
            {
                QPainter canvas(&reduced);
                DrawTraces(canvas, map, 320, inputs,
                           TraceColumns(map, records, index, stats, inputs));
            }
            {
                QPainter canvas(&plain);
                DrawTracesPlain(canvas, map, 320, inputs, records);
            }
            EXPECT_TRUE(reduced == plain);
            // EXPECT_TRUE does not end the test, so both images are saved for comparison and the
            // remaining views still run.
            if (reduced != plain) {
                reduced.save(QString("/tmp/trace-reduced-%1.png").arg(view));
                plain.save(QString("/tmp/trace-plain-%1.png").arg(view));
            }
        }
        ++view;
    }
}

INSTANTIATE_TEST_SUITE_P(Times, TracePixelsTest,
                         ::testing::Values(TTraceCase{TTimes::Ordered, 10000},
                                           TTraceCase{TTimes::SetBack, 10000},
                                           TTraceCase{TTimes::Restart100, 10000},
                                           TTraceCase{TTimes::Random, 10000}),
                         CaseName);

class TraceColumnsTest : public ::testing::TestWithParam<TTraceCase> {};

TEST_P(TraceColumnsTest, SummariesGiveTheColumnsOfEverySample) {
    const std::vector<TFSData> records = Recording(GetParam().Count, GetParam().Times);
    TChartIndex index;
    index.Build(records);
    TChartStats stats;
    stats.Build(records);
    int view = 0;
    for (const TChartMapping& map : Views(index)) {
        SCOPED_TRACE(view++);
        const std::vector<TTraceColumn> reduced = TraceColumns(map, records, index, stats, 0xFF);
        // The trailing false requests the columns without the summaries, as the reference for the
        // call above.
        const std::vector<TTraceColumn> every =
            TraceColumns(map, records, index, stats, 0xFF, false);
        // The plot is 700 pixels wide and both end columns count, hence 701. ASSERT ends the test
        // on a wrong size, before the loop indexes both vectors.
        ASSERT_EQ(reduced.size(), 701u);
        EXPECT_TRUE(reduced == every);
        for (size_t c = 0; c < reduced.size(); ++c)
            if (!(reduced[c] == every[c])) {
                // The casts to int make the bit masks print as numbers rather than characters.
                ADD_FAILURE() << "column " << c << " high " << int(reduced[c].High) << "/"
                              << int(every[c].High) << " low " << int(reduced[c].Low) << "/"
                              << int(every[c].Low) << " change " << int(reduced[c].Change) << "/"
                              << int(every[c].Change);
                // One report is enough: only the first differing column is printed for each view.
                break;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Times, TraceColumnsTest,
                         ::testing::Values(TTraceCase{TTimes::Ordered, 10'000'000},
                                           TTraceCase{TTimes::SetBack, 10'000'000},
                                           TTraceCase{TTimes::Restart100, 2'000'000},
                                           TTraceCase{TTimes::Random, 1'000'000}),
                         CaseName);

TEST(TraceLayoutTest, RowsGoUnderThePlotAndNoneLeaveTheChartAsItWas) {
    const std::vector<TFSData> records = Recording(3000, TTimes::Ordered);
    TChartIndex index;
    index.Build(records);
    TChartStats stats;
    stats.Build(records);
    QImage plain(900, 600, QImage::Format_RGB32), none = plain, traced = plain;
    TChartPainter painter;
    {
        QPainter canvas(&plain);
        painter.Draw(canvas, 900, 600, records, index);
    }
    // Copied before any traces are drawn, since the later Draw with statistics moves PlotBottom
    // and PlotHeight in the same painter.
    const TChartMapping before = painter.Mapping();
    {
        // Traces asked for but no statistics given, or statistics and no input: the same chart.
        painter.Traces = 0xFF;
        QPainter canvas(&none);
        // Traces is already 0xFF here, but without statistics Draw must reserve no space for rows.
        painter.Draw(canvas, 900, 600, records, index);
    }
    EXPECT_TRUE(none == plain);
    // Bits 0 and 2 select two inputs, which is where the factor 2 in the expected AxisShift comes
    // from.
    painter.Traces = 0x05;
    {
        QPainter canvas(&traced);
        painter.Draw(canvas, 900, 600, records, index, nullptr, &stats);
    }
    EXPECT_EQ(painter.AxisShift, 2 * TTraceRows::RowHeight + TTraceRows::Gap);
    // The rows take their space from the plot: its bottom rises and its height shrinks by the same
    // amount, so its top stays in place.
    EXPECT_EQ(painter.PlotBottom, before.PlotBottom - painter.AxisShift);
    EXPECT_EQ(painter.PlotHeight, before.PlotHeight - painter.AxisShift);
    // Input 0 switches at every sample: every column of its row holds a change.
    const int row = painter.TraceTop();
    // 3000 samples at even time steps over a plot less than 900 pixels wide put more than three in
    // each column, so each probed column is filled from the High line to the Low line.
    for (int x = painter.PlotLeft; x <= painter.PlotLeft + painter.PlotWidth; x += 50)
        for (int y = row + TTraceRows::High; y <= row + TTraceRows::Low; ++y)
            EXPECT_EQ(traced.pixel(x, y), qRgb(0, 110, 0)) << x << "," << y;
    // The time axis moved under the rows.
    EXPECT_EQ(traced.pixel(painter.PlotLeft + 10, painter.PlotBottom + painter.AxisShift + 2),
              qRgb(0, 0, 0));
}

} // namespace
