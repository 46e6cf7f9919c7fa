// The data line drawn from the recording's index against stroking every segment, pixel for pixel:
// 10 k, 1 M and 10 M samples, time-ordered, with NaN gaps and values off the scale, with the clock
// set back a few times, with the clock reset every 100 or every 1,000 samples, restarting at the
// first time every 100 samples, at random times, and with time going back all the time; the whole
// recording and zoomed views at the start, the end, the middle and far in.

#include "Samples.h"

#include "recordings/ChartPainter.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <string>

namespace {

const QRgb Blue = qRgb(0, 0, 255);

enum class TTimes { Ordered, SetBack, Reset100, Reset1000, GoingBack, Restart100, Random };

// A cheap generator: these recordings are large.
struct TRandom {
    uint64_t State;
    uint32_t Next() {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        return static_cast<uint32_t>(State >> 11);
    }
    double Unit() { return Next() / 2097152.0 / 1024.0; } // [0, 2)
};

TBcdTimeStamp StampFrom(int64_t hundredths) {
    const int64_t seconds = hundredths / 100;
    return Stamp(2008, 12, 1 + static_cast<int>(seconds / 86400),
                 static_cast<int>(seconds / 3600 % 24), static_cast<int>(seconds / 60 % 60),
                 static_cast<int>(seconds % 60), static_cast<int>(hundredths % 100));
}

// A wandering value with flat runs, a few spikes far off the scale, stretches above and below the
// frame and, with gaps, samples without a value alone and in runs; several samples to a column.
std::vector<TFSData> Recording(size_t count, TTimes times, bool gaps) {
    TRandom random{count * 2654435761u + static_cast<uint64_t>(times) * 97 + gaps};
    std::vector<TFSData> records(count);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const size_t spikes = std::max<size_t>(count / 20000, 5); // each spike strokes long segments
    double value = 5;
    int64_t hundredths = 0, periodStart = 0;
    size_t gapLeft = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t roll = random.Next() % 100000;
        value += (random.Unit() - 1) * 0.2 - 0.001 * (value - 5);
        if (i % (count / 3 + 1) == count / 6) // off the scale for a while, both ways
            value += (i / (count / 3 + 1)) % 2 ? -9 : 8;
        float shown = static_cast<float>(value);
        if (roll < 100000 / (count / spikes))
            shown = roll % 2 ? 3e38f : -45.0f;
        else if (roll < 60000 && roll > 55000)
            shown = std::round(shown);
        if (gaps) {
            if (roll > 99990)
                gapLeft = 1 + random.Next() % 300;
            if (gapLeft > 0 || roll < 30 || (i > 0 && i % 99991 == 0 && roll % 2)) {
                shown = nan;
                gapLeft -= gapLeft > 0;
            }
            if (i == count / 2 && count >= 10000)
                shown = std::numeric_limits<float>::infinity();
        }
        int64_t at = hundredths;
        if (times == TTimes::SetBack)
            at -= static_cast<int64_t>(i / (count / 4 + 1)) * static_cast<int64_t>(count / 5);
        // A reset takes the clock back to half a period past the last one's start.
        const size_t period = times == TTimes::Reset100 ? 100 : 1000;
        if (times == TTimes::Reset100 || times == TTimes::Reset1000) {
            if (i % period == 0)
                periodStart = hundredths;
            at = static_cast<int64_t>(i / period * (period / 2)) + hundredths - periodStart;
        }
        if (times == TTimes::GoingBack)
            at = static_cast<int64_t>((i * 7919) % (count / 2 + 1)) + (i % 1000 == 0 ? 100 : 0);
        // A clock that restarts at the recording's first time every 100 samples, as a reset at
        // each trigger gives: every stretch spans the whole plot.
        if (times == TTimes::Restart100)
            at = static_cast<int64_t>(i % 100);
        if (times == TTimes::Random)
            at = static_cast<int64_t>(random.Next() % (count / 4 + 1));
        records[i] = Sample(StampFrom(at + static_cast<int64_t>(count)), shown);
        const uint32_t step = random.Next() % 1000;
        hundredths += step < 900 ? 1 : (step < 950 ? 0 : 37);
    }
    return records;
}

QImage Draw(const std::vector<TFSData>& records, const TChartIndex& index, bool reduce,
            const TTimeSpan* visible, TChartMapping* mapping = nullptr) {
    QImage image(1280, 800, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    TChartPainter painter;
    painter.Reduce = reduce;
    QPainter canvas(&image);
    painter.Draw(canvas, 1280, 800, records, index, visible);
    canvas.end();
    if (mapping)
        *mapping = painter.Mapping();
    return image;
}

int Differences(const QImage& a, const QImage& b) {
    if (a == b)
        return 0;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return std::max(count, 1);
}

int BlueIn(const QImage& image, int left, int right) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = std::max(left, 0); x <= std::min(right, image.width() - 1); ++x)
            count += image.pixel(x, y) == Blue;
    return count;
}

struct TLineCase {
    const char* Name;
    size_t Count;
    TTimes Times;
    bool Gaps;
};

void PrintTo(const TLineCase& c, std::ostream* os) {
    *os << c.Name;
}

class DataLineTest : public testing::TestWithParam<TLineCase> {};

TEST_P(DataLineTest, GivesThePixelsOfStrokingEverySegmentWholeAndZoomed) {
    const TLineCase& c = GetParam();
    const std::vector<TFSData> records = Recording(c.Count, c.Times, c.Gaps);
    TChartIndex index;
    index.Build(records);
    EXPECT_EQ(index.Disordered(), c.Times == TTimes::GoingBack || c.Times == TTimes::Reset100 ||
                                      c.Times == TTimes::Restart100 || c.Times == TTimes::Random);
    if (c.Times == TTimes::SetBack) {
        EXPECT_EQ(index.StretchStarts().size(), 4u);
    }
    const double whole = index.TimeMax() - index.TimeMin();

    // Shares of the whole range; the first is no zoom at all.
    const struct {
        double From, To;
    } views[] = {{0, 1},
                 {0.25, 0.75},
                 {0, 0.01},
                 {0.99, 1},
                 {0.4, 0.4001},
                 {0.5, 0.5 + 2e-7},
                 {0.123, 0.123 + 3e-5}};
    for (const auto& view : views) {
        SCOPED_TRACE(testing::Message() << "view " << view.From << " to " << view.To);
        const TTimeSpan span{index.TimeMin() + whole * view.From,
                             index.TimeMin() + whole * view.To};
        const bool zoomed = view.From != 0 || view.To != 1;
        TChartMapping map;
        const QImage reduced = Draw(records, index, true, zoomed ? &span : nullptr, &map);
        const QImage plain = Draw(records, index, false, zoomed ? &span : nullptr);
        EXPECT_EQ(Differences(reduced, plain), 0);
        if (!zoomed || view.To - view.From > 1e-5) {
            EXPECT_GT(BlueIn(plain, map.PlotLeft, map.PlotLeft + map.PlotWidth), 100);
        }
        if (zoomed) { // the margins stay clear of the line
            EXPECT_EQ(BlueIn(reduced, 0, map.PlotLeft - 1), 0);
            EXPECT_EQ(BlueIn(reduced, map.PlotLeft + map.PlotWidth + 1, 1279), 0);
        }
    }
}

// Where the spans cannot be written straight into a 32-bit image (another format, a clip of the
// caller's that is no rectangle) they go through the painter, with the same pixels.
TEST(DataLineFallbackTest, GivesThePixelsOfStrokingEverySegment) {
    const std::vector<TFSData> records = Recording(200'000, TTimes::SetBack, true);
    TChartIndex index;
    index.Build(records);
    const TTimeSpan half{index.TimeMin() + (index.TimeMax() - index.TimeMin()) / 4,
                         index.TimeMax() - (index.TimeMax() - index.TimeMin()) / 4};
    for (const bool clipped : {false, true})
        for (const TTimeSpan* visible : {static_cast<const TTimeSpan*>(nullptr), &half}) {
            QImage images[2];
            for (const bool reduce : {true, false}) {
                QImage& image = images[reduce];
                image = QImage(900, 600, clipped ? QImage::Format_RGB32 : QImage::Format_RGB888);
                image.fill(Qt::black);
                TChartPainter painter;
                painter.Reduce = reduce;
                QPainter canvas(&image);
                if (clipped)
                    canvas.setClipRegion(QRegion(0, 0, 500, 600) + QRegion(0, 0, 900, 300));
                painter.Draw(canvas, 900, 600, records, index, visible);
            }
            EXPECT_EQ(Differences(images[0], images[1]), 0) << clipped << " " << !!visible;
            EXPECT_GT(BlueIn(images[1].convertToFormat(QImage::Format_RGB32), 0, 899), 1000);
        }
}

// A window too small for a plot leaves it a negative width or height; the line still lies where
// stroking every segment puts it.
TEST(DataLineTinyPlotTest, GivesThePixelsOfStrokingEverySegment) {
    const std::vector<TFSData> records = Recording(20'000, TTimes::Ordered, true);
    TChartIndex index;
    index.Build(records);
    for (const QSize size : {QSize(90, 90), QSize(60, 400), QSize(400, 60), QSize(100, 100)}) {
        QImage images[2];
        for (const bool reduce : {true, false}) {
            QImage& image = images[reduce];
            image = QImage(size, QImage::Format_RGB32);
            image.fill(Qt::black);
            TChartPainter painter;
            painter.Reduce = reduce;
            QPainter canvas(&image);
            painter.Draw(canvas, size.width(), size.height(), records, index);
        }
        EXPECT_EQ(Differences(images[0], images[1]), 0) << size.width() << "x" << size.height();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, DataLineTest,
    testing::Values(TLineCase{"TenThousand", 10'000, TTimes::Ordered, false},
                    TLineCase{"TenThousandWithGaps", 10'000, TTimes::Ordered, true},
                    TLineCase{"TenThousandSetBack", 10'000, TTimes::SetBack, true},
                    TLineCase{"TenThousandGoingBack", 10'000, TTimes::GoingBack, true},
                    TLineCase{"TenThousandReset100", 10'000, TTimes::Reset100, true},
                    TLineCase{"TenThousandReset1000", 10'000, TTimes::Reset1000, true},
                    TLineCase{"TenThousandRestart100", 10'000, TTimes::Restart100, true},
                    TLineCase{"TenThousandRandom", 10'000, TTimes::Random, true},
                    TLineCase{"Million", 1'000'000, TTimes::Ordered, false},
                    TLineCase{"MillionWithGaps", 1'000'000, TTimes::Ordered, true},
                    TLineCase{"MillionSetBack", 1'000'000, TTimes::SetBack, true},
                    TLineCase{"MillionGoingBack", 1'000'000, TTimes::GoingBack, true},
                    TLineCase{"MillionReset100", 1'000'000, TTimes::Reset100, true},
                    TLineCase{"MillionReset1000", 1'000'000, TTimes::Reset1000, true},
                    TLineCase{"MillionReset1000NoGaps", 1'000'000, TTimes::Reset1000, false},
                    TLineCase{"MillionRestart100", 1'000'000, TTimes::Restart100, true},
                    TLineCase{"ThreeHundredThousandRandom", 300'000, TTimes::Random, false},
                    TLineCase{"TenMillion", 10'000'000, TTimes::Ordered, false},
                    TLineCase{"TenMillionWithGaps", 10'000'000, TTimes::Ordered, true},
                    TLineCase{"TenMillionSetBack", 10'000'000, TTimes::SetBack, true},
                    TLineCase{"TenMillionReset100", 10'000'000, TTimes::Reset100, true},
                    TLineCase{"TenMillionReset1000", 10'000'000, TTimes::Reset1000, true},
                    TLineCase{"TenMillionRestart100", 10'000'000, TTimes::Restart100, false}),
    [](const testing::TestParamInfo<TLineCase>& testInfo) {
        return std::string(testInfo.param.Name);
    });

} // namespace
