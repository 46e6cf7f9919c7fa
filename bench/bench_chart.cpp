// Redrawing the chart of long recordings at 1280 x 800, with the sample times converted once as
// the dataset window keeps them: 1,000,000 samples (target: at most 50 ms), and 10,000,000
// samples reduced per pixel column against stroking every segment (target: at least 10x faster,
// with the same pixels). Run with QT_QPA_PLATFORM=offscreen.

#include "recordings/ChartPainter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Packs a value from 0 to 99 as two decimal digits, tens in the high four bits and units in the
// low four: 59 gives 5 << 4 | 9 = 0x59. From 100 on, the tens no longer form a decimal digit.
uint8_t Bcd(int value) {
    return static_cast<uint8_t>((value / 10) << 4 | (value % 10));
}

// Samples 10 ms apart from 2008-05-01, a noisy sine around the middle of the scale.
std::vector<TFSData> Recording(size_t count) {
    // The content depends on the index alone, so every run draws the same samples.
    std::vector<TFSData> records(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t seconds = i / 100;
        TFSData& s = records[i];
        s.TriggerSource = 0x02;
        // Sample 12345 falls in second 123, so the seconds become 0x03, the minutes 0x02 and the
        // last field 45. That last field is plain binary, unlike the six before it. The month is
        // fixed while the day counts up; 10,000,000 samples last 100,000 seconds and so reach only
        // day 2.
        s.Time = {Bcd(static_cast<int>(seconds % 60)),
                  Bcd(static_cast<int>(seconds / 60 % 60)),
                  Bcd(static_cast<int>(seconds / 3600 % 24)),
                  Bcd(static_cast<int>(1 + seconds / 86400)),
                  0x05,
                  0x08,
                  static_cast<uint8_t>(i % 100)};
        // The sine swings between 1 and 9 with a period of about 62,832 samples. The remainder
        // modulo 101 adds -0.5 to 0.5, so neighbouring samples differ and values stay within about
        // 0.5 to 9.5.
        s.AnalogIn =
            static_cast<float>(5 + 4 * std::sin(i * 1e-4) + ((i * 7919) % 101) * 0.01 - 0.5);
    }
    return records;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct TRun {
    // Starts above any real duration, so the first round always replaces it.
    double Best = 1e9;
    QImage Image;
};

TRun Redraw(const std::vector<TFSData>& records, const std::vector<TDateTime>& times, bool reduce,
            int rounds) {
    TRun run;
    // QImage leaves new pixels uninitialised, so comparing two runs' images relies on Draw
    // covering the whole area.
    run.Image = QImage(1280, 800, QImage::Format_RGB32);
    TChartPainter chart;
    chart.Reduce = reduce;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        QPainter canvas(&run.Image);
        chart.Draw(canvas, 1280, 800, records, times);
        // Ends the painting before the clock is read, so that its cost is counted too.
        canvas.end();
        run.Best = std::min(run.Best, Seconds(std::chrono::steady_clock::now() - start));
    }
    return run;
}

} // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform plugin while being constructed. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    {
        const std::vector<TFSData> records = Recording(1'000'000);
        const auto start = std::chrono::steady_clock::now();
        const std::vector<TDateTime> times = TChartPainter::ConvertTimes(records);
        const double convert = Seconds(std::chrono::steady_clock::now() - start);
        const TRun reduced = Redraw(records, times, true, 10);
        std::printf("1,000,000 samples at 1280 x 800\n");
        std::printf("  converting the times (once per window) %8.1f ms\n", convert * 1e3);
        std::printf("  redraw, best of 10                     %8.1f ms   (target <= 50 ms) %s\n",
                    reduced.Best * 1e3, reduced.Best <= 0.050 ? "met" : "MISSED");
    }
    {
        const std::vector<TFSData> records = Recording(10'000'000);
        const std::vector<TDateTime> times = TChartPainter::ConvertTimes(records);
        const TRun reduced = Redraw(records, times, true, 5);
        const TRun plain = Redraw(records, times, false, 2);
        // 400 ms plain against 20 ms reduced gives 20x.
        const double ratio = plain.Best / reduced.Best;
        std::printf("10,000,000 samples at 1280 x 800\n");
        std::printf("  stroking every segment                 %8.1f ms\n", plain.Best * 1e3);
        std::printf("  reduced per pixel column               %8.1f ms\n", reduced.Best * 1e3);
        std::printf("  speed-up                               %8.1fx   (target >= 10x) %s\n", ratio,
                    ratio >= 10 ? "met" : "MISSED");
        std::printf("  same pixels: %s\n", reduced.Image == plain.Image ? "yes" : "NO");
        // Only differing pixels make the exit code 1; a missed time target is just printed.
        return reduced.Image == plain.Image ? 0 : 1;
    }
}
