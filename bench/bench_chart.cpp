// The chart of long recordings at 1280 x 800, measured side by side in interleaved rounds:
// redrawing 10,000,000 time-ordered samples (target: at most 5 ms), the same zoomed in (at most
// 5 ms at any zoom), a recording whose clock was set back, and ones whose clock is reset every 100
// and every 1,000 samples (each at most 2x the time-ordered redraw, pair by pair), QCustomPlot's
// adaptive sampling on the same data (ours at most 0.2x, pair by pair; built when Debian's
// libqcustomplot-dev is installed), the first showing of a 10 M window (at most 100 ms), and what
// the chart keeps per sample (at most 1 byte beyond the records). Every time order (ordered, set
// back, restarting at the first time every 100 samples, random) against the floor of rasterizing
// every visible segment with a plain integer line rasterizer into a bit buffer (at most 2x, pair
// by pair). Checks once that the reduced drawing gives the pixels of stroking every segment. Run
// with QT_QPA_PLATFORM=offscreen; the first argument sets the rounds (default 7).

#include "BenchRecording.h"
#include "BenchSupport.h"
#include "model/ChartStats.h"

#include "recordings/ChartPainter.h"
#include "recordings/ChartView.h"
#include "recordings/uDataSet.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTabWidget>

#ifdef VARNIK_BENCH_QCUSTOMPLOT
#include <qcustomplot.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Samples 10 ms apart from 2008-05-01, a noisy sine around the middle of the scale. With
// `setBack` the clock goes back by a fifth of the recording at each quarter.
std::vector<TFSData> Recording(size_t count, bool setBack = false) {
    std::vector<TFSData> records(count);
    size_t offset = 0;
    for (size_t i = 0; i < count; ++i) {
        if (setBack && i > 0 && i % (count / 4) == 0)
            offset += count / 5;
        TFSData& s = records[i];
        s.TriggerSource = 0x02;
        s.Time = bench::StampAt(i + count / 2 - offset);
        s.AnalogIn =
            static_cast<float>(5 + 4 * std::sin(i * 1e-4) + ((i * 7919) % 101) * 0.01 - 0.5);
    }
    return records;
}

// The same values, the clock restarting at the recording's first time every 100 samples, as a
// clock reset at each trigger gives: every stretch spans the whole plot.
std::vector<TFSData> Restarting(size_t count) {
    std::vector<TFSData> records = Recording(count);
    for (size_t i = 0; i < count; ++i)
        records[i].Time = bench::StampAt(count / 2 + i % 100);
    return records;
}

// The same values at random times over the recording's span.
std::vector<TFSData> RandomTimes(size_t count) {
    std::vector<TFSData> records = Recording(count);
    uint64_t state = 88172645463325252ull;
    for (size_t i = 0; i < count; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        records[i].Time = bench::StampAt(count / 2 + state % count);
    }
    return records;
}

// The same values, with the clock going back by half a period every `period` samples, as a clock
// reset gives: time still advances on the whole, but never for long.
std::vector<TFSData> Sawtooth(size_t count, size_t period) {
    std::vector<TFSData> records = Recording(count);
    for (size_t i = 0; i < count; ++i)
        records[i].Time = bench::StampAt(count / 2 + i / period * (period / 2) + i % period);
    return records;
}

struct TRedraw {
    QImage Image{1280, 800, QImage::Format_RGB32};
    TChartPainter Chart;

    double Run(const std::vector<TFSData>& records, const TChartIndex& index,
               const TTimeSpan* visible = nullptr) {
        return bench::Time([&] {
            QPainter canvas(&Image);
            Chart.Draw(canvas, 1280, 800, records, index, visible);
        });
    }
};

// The floor of any pixel-exact chart: every visible segment rasterized. The segments of the data
// line (samples joined in stored order, as the chart maps them), found once; then a plain integer
// line rasterizer sets their pixels in a bit buffer of the image's size.
struct TFloor {
    std::vector<int32_t> Points; // x, y of each sample; INT32_MIN for a gap
    std::vector<uint64_t> Bits = std::vector<uint64_t>(1280 * 800 / 64);

    TFloor(const std::vector<TFSData>& records, const TChartIndex& index) {
        TRedraw probe;
        probe.Run(records, index); // the chart's own mapping of these samples
        const TChartMapping& map = probe.Chart.Mapping();
        TStampConverter convert;
        Points.reserve(records.size() * 2);
        for (const TFSData& r : records) {
            Points.push_back(std::isnan(r.AnalogIn) ? INT32_MIN : map.TimeToX(convert(r.Time)));
            Points.push_back(map.ValueToY(r.AnalogIn));
        }
    }

    void Set(int x, int y) {
        if (static_cast<unsigned>(x) < 1280 && static_cast<unsigned>(y) < 800) {
            const unsigned bit = static_cast<unsigned>(y) * 1280 + static_cast<unsigned>(x);
            Bits[bit / 64] |= uint64_t{1} << (bit % 64);
        }
    }

    // Bresenham from (x0, y0) to (x1, y1), both ends set; far-off points are clamped first, as
    // the chart's pixels are.
    void Line(int x0, int y0, int x1, int y1) {
        const auto clamp = [](int& v, int limit) { v = std::clamp(v, -limit, limit); };
        clamp(x0, 4096);
        clamp(x1, 4096);
        clamp(y0, 4096);
        clamp(y1, 4096);
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int error = dx + dy;
        for (;;) {
            Set(x0, y0);
            if (x0 == x1 && y0 == y1)
                return;
            const int e2 = 2 * error;
            if (e2 >= dy) {
                error += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                error += dx;
                y0 += sy;
            }
        }
    }

    double Run() {
        std::fill(Bits.begin(), Bits.end(), 0);
        return bench::Time([&] {
            for (size_t i = 2; i < Points.size(); i += 2)
                if (Points[i - 2] != INT32_MIN && Points[i] != INT32_MIN)
                    Line(Points[i - 2], Points[i - 1], Points[i], Points[i + 1]);
        });
    }
};

#ifdef VARNIK_BENCH_QCUSTOMPLOT
// QCustomPlot's graph with its adaptive sampling (on by default), on the same times and values,
// drawn into its own 1280 x 800 buffer.
struct TCustomPlot {
    QCustomPlot Plot;
    explicit TCustomPlot(const std::vector<TFSData>& records, const TChartIndex& index) {
        Plot.resize(1280, 800);
        QCPGraph* graph = Plot.addGraph();
        QVector<QCPGraphData> data(static_cast<qsizetype>(records.size()));
        TStampConverter convert;
        for (size_t i = 0; i < records.size(); ++i)
            data[static_cast<qsizetype>(i)] = {convert(records[i].Time), records[i].AnalogIn};
        graph->data()->set(data, true);
        graph->setAdaptiveSampling(true);
        Plot.xAxis->setRange(index.TimeMin(), index.TimeMax());
        Plot.yAxis->setRange(0, 10);
        Plot.replot();
    }
    double Run() {
        return bench::Time([&] { Plot.replot(); });
    }
};
#endif

size_t ResidentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<size_t>(resident) * 4096;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 7;
    constexpr size_t Count = 10'000'000;

    std::vector<TFSData> ordered = Recording(Count);
    const std::vector<TFSData> setBack = Recording(Count, true);
    const std::vector<TFSData> million = Recording(1'000'000);
    const std::vector<TFSData> reset100 = Sawtooth(Count, 100);
    const std::vector<TFSData> reset1000 = Sawtooth(Count, 1000);
    const std::vector<TFSData> restart = Restarting(Count);
    const std::vector<TFSData> random = RandomTimes(Count);
    TChartIndex orderedIndex, setBackIndex, millionIndex, reset100Index, reset1000Index;
    TChartIndex restartIndex, randomIndex;
    restartIndex.Build(restart);
    randomIndex.Build(random);
    orderedIndex.Build(ordered);
    setBackIndex.Build(setBack);
    millionIndex.Build(million);
    reset100Index.Build(reset100);
    reset1000Index.Build(reset1000);
    const TTimeSpan whole{orderedIndex.TimeMin(), orderedIndex.TimeMax()};
    const TTimeSpan half{whole.Min + whole.Length() / 4, whole.Min + whole.Length() * 3 / 4};
    const TTimeSpan close{whole.Min + whole.Length() * 0.4, whole.Min + whole.Length() * 0.4001};

#ifdef VARNIK_BENCH_QCUSTOMPLOT
    TCustomPlot customPlot(ordered, orderedIndex);
#endif
    TRedraw ours;
    TFloor orderedFloor(ordered, orderedIndex), setBackFloor(setBack, setBackIndex);
    TFloor restartFloor(restart, restartIndex), randomFloor(random, randomIndex);
    std::vector<double> firstShowing, residentGrowth, kept;
    std::vector<std::function<double()>> contenders = {
        [&] { return ours.Run(ordered, orderedIndex); },
        [&] { return ours.Run(setBack, setBackIndex); },
        [&] { return ours.Run(ordered, orderedIndex, &half); },
        [&] { return ours.Run(ordered, orderedIndex, &close); },
        [&] { return ours.Run(million, millionIndex); },
        [&] {
            // A new window takes the samples, as after a download, and shows its chart page.
            TfDataSet window;
            window.SetRecording(BuildRecording(std::move(ordered)));
            window.resize(1280, 800 + 40);
            window.show();
            window.SetItemCount(static_cast<int>(Count));
            QApplication::processEvents();
            const size_t before = ResidentBytes();
            const double seconds =
                bench::Time([&] { window.PageControl1->setCurrentWidget(window.tsChart); });
            residentGrowth.push_back(
                (static_cast<double>(ResidentBytes()) - static_cast<double>(before)) / Count);
            kept.push_back(static_cast<double>(window.View().ChartIndex().MemoryBytes()) / Count);
            ordered = window.TakeRecording().TakeRecords();
            return seconds;
        },
#ifdef VARNIK_BENCH_QCUSTOMPLOT
        [&] { return customPlot.Run(); },
#endif
        [&] { return ours.Run(reset100, reset100Index); },
        [&] { return ours.Run(reset1000, reset1000Index); },
        [&] { return ours.Run(restart, restartIndex); },
        [&] { return ours.Run(random, randomIndex); },
        [&] { return orderedFloor.Run(); },
        [&] { return setBackFloor.Run(); },
        [&] { return restartFloor.Run(); },
        [&] { return randomFloor.Run(); },
    };
#ifdef VARNIK_BENCH_QCUSTOMPLOT
    const size_t resets = 7;
#else
    const size_t resets = 6;
#endif
    const std::vector<std::vector<double>> seconds = bench::Interleave(rounds, contenders);

    // The same pixels as stroking every segment, checked once (not timed).
    bool same = true;
    using TCase = std::pair<const std::vector<TFSData>*, const TChartIndex*>;
    for (const auto& [records, index] :
         {TCase{&ordered, &orderedIndex}, TCase{&setBack, &setBackIndex},
          TCase{&reset100, &reset100Index}, TCase{&reset1000, &reset1000Index},
          TCase{&restart, &restartIndex}}) {
        TRedraw reduced, plain;
        plain.Chart.Reduce = false;
        reduced.Run(*records, *index);
        plain.Run(*records, *index);
        same = same && reduced.Image == plain.Image;
        reduced.Run(*records, *index, &half);
        plain.Run(*records, *index, &half);
        same = same && reduced.Image == plain.Image;
    }

    std::printf("Chart at 1280 x 800, %d interleaved rounds\n", rounds);
    using bench::Milliseconds;
    using bench::Stats;
    const bench::TStats redraw = Stats(Milliseconds(seconds[0]));
    bench::Row("chart redraw, 10 M time-ordered", redraw, "%.2f", "ms", "<= 5 ms",
               redraw.Median <= 5);
    const bench::TStats half2 = Stats(Milliseconds(seconds[2]));
    bench::Row("chart redraw, 10 M zoomed to the middle half", half2, "%.2f", "ms", "<= 5 ms",
               half2.Median <= 5);
    const bench::TStats close2 = Stats(Milliseconds(seconds[3]));
    bench::Row("chart redraw, 10 M zoomed to 1/10,000", close2, "%.2f", "ms", "<= 5 ms",
               close2.Median <= 5);
    bench::Info("chart redraw, 10 M with the clock set back three times",
                Stats(Milliseconds(seconds[1])), "%.2f", "ms");
    const bench::TStats back = Stats(bench::Ratios(seconds[1], seconds[0]));
    bench::Row("chart redraw, clock set back / time-ordered", back, "%.2f", "x", "<= 2x",
               back.Median <= 2);
    const char* const resetNames[] = {"every 100 samples", "every 1,000 samples"};
    for (size_t r = 0; r < 2; ++r) {
        const std::vector<double>& reset = seconds[resets + r];
        bench::Info(
            (std::string("chart redraw, 10 M with the clock reset ") + resetNames[r]).c_str(),
            Stats(Milliseconds(reset)), "%.2f", "ms");
        const bench::TStats ratio = Stats(bench::Ratios(reset, seconds[0]));
        bench::Row(
            (std::string("chart redraw, clock reset ") + resetNames[r] + " / time-ordered").c_str(),
            ratio, "%.2f", "x", "<= 2x", ratio.Median <= 2);
    }
    bench::Info("chart redraw, 1 M time-ordered", Stats(Milliseconds(seconds[4])), "%.2f", "ms");
    // Against the floor of rasterizing every visible segment, pair by pair.
    const char* const orderNames[] = {"time-ordered", "clock set back",
                                      "clock restarting every 100 samples", "random times"};
    const size_t redraws[] = {0, 1, resets + 2, resets + 3};
    for (size_t k = 0; k < 4; ++k) {
        const std::vector<double>& floor = seconds[resets + 4 + k];
        const std::string name = std::string("10 M, ") + orderNames[k];
        bench::Info("rasterizing floor, " + name, Stats(Milliseconds(floor)), "%.2f", "ms");
        if (k >= 2)
            bench::Info("chart redraw, " + name, Stats(Milliseconds(seconds[redraws[k]])), "%.1f",
                        "ms");
        const bench::TStats ratio = Stats(bench::Ratios(seconds[redraws[k]], floor));
        // A clock that restarts draws nearly every sample: it comes close to the floor.
        const double target = k == 2 ? 1.3 : 2;
        bench::Row("chart redraw / rasterizing floor, " + name, ratio, "%.2f", "x",
                   k < 2    ? "<= 2x (and <= 5 ms)"
                   : k == 2 ? "<= 1.3x"
                            : "<= 2x",
                   ratio.Median <= target);
    }
#ifdef VARNIK_BENCH_QCUSTOMPLOT
    bench::Info("QCustomPlot adaptive sampling redraw, 10 M", Stats(Milliseconds(seconds[6])),
                "%.2f", "ms");
    const bench::TStats custom = Stats(bench::Ratios(seconds[0], seconds[6]));
    bench::Row("chart redraw / QCustomPlot adaptive sampling, 10 M", custom, "%.3f", "x", "<= 0.2x",
               custom.Median <= 0.2);
#else
    bench::Row("chart redraw / QCustomPlot adaptive sampling, 10 M",
               "not built: libqcustomplot-dev is missing", "<= 0.2x", false);
#endif
    const bench::TStats first = Stats(Milliseconds(seconds[5]));
    bench::Row("chart first showing of a 10 M window", first, "%.1f", "ms", "<= 100 ms",
               first.Median <= 100);
    const bench::TStats index = Stats(kept);
    bench::Row("chart index beyond the 16-byte records", index, "%.3f", "B/sample", "<= 1 B",
               index.Median <= 1);
    // What a shown sample costs when the clock restarts: the record, the chart's index and the
    // bench's statistics, as a window holds them.
    TChartStats restartStats;
    restartStats.Build(restart);
    const double shown =
        static_cast<double>(sizeof(TFSData)) +
        static_cast<double>(restartIndex.MemoryBytes() + restartStats.MemoryBytes()) / Count;
    char perSample[64];
    std::snprintf(perSample, sizeof perSample, "%.2f B/sample", shown);
    bench::Row("memory per sample shown, clock restarting every 100 samples", perSample, "<= 17 B",
               shown <= 17);
    // Freed memory is kept and reused: only the first window shows what a showing adds.
    char growth[64];
    std::snprintf(growth, sizeof growth, "%.3f B/sample", residentGrowth.front());
    bench::Row("chart first showing, resident memory growth (first window)", growth, "<= 1 B",
               residentGrowth.front() <= 1);
    bench::Row(
        "chart pixels against stroking every segment, 10 M whole and zoomed, incl. clock resets",
        same ? "equal" : "DIFFERENT", "equal", same);
    return same ? 0 : 1;
}
