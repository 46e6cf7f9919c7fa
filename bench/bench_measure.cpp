// The chart's measurement bench on 10,000,000 samples, in interleaved rounds: the statistics of
// any range (the slowest of 20 random ranges and the whole, each round; target at most 5 ms), the
// digital measurements of one input over such ranges, a redraw of 10 M samples with all eight
// logic traces on (at most 10 ms), moving a cursor with its redraw in a 1280 x 800 window (at most
// 16 ms, one frame), numpy's min, max, mean and std on the same samples side by side (with the
// ratio, pair by pair), and the memory the statistics and traces keep (at most 1 byte per sample
// beyond the chart's index), and the first showing of a 50 M window whose index was built while the
// samples arrived (at most 100 ms). Run with QT_QPA_PLATFORM=offscreen; the first argument sets the
// rounds (default 7).

#include "BenchRecording.h"
#include "BenchSupport.h"
#include "model/RecordingBuilder.h"

#include "recordings/ChartBench.h"
#include "recordings/ChartPage.h"
#include "recordings/ChartPainter.h"
#include "recordings/ChartRenderer.h"
#include "recordings/ChartView.h"
#include "recordings/uDataSet.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTabWidget>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Samples 10 ms apart, a noisy sine around the middle of the scale, and square waves of periods
// from 100 to 10 M samples on the digital inputs.
std::vector<TFSData> Recording(size_t count) {
    std::vector<TFSData> records(count);
    for (size_t i = 0; i < count; ++i) {
        TFSData& s = records[i];
        s.Time = bench::StampAt(i + count / 2);
        s.AnalogIn =
            static_cast<float>(5 + 4 * std::sin(i * 1e-4) + ((i * 7919) % 101) * 0.01 - 0.5);
        uint8_t din = 0;
        size_t period = 100;
        for (int k = 0; k < 8; ++k, period = period * 3)
            din |= static_cast<uint8_t>((i % period < period / 3) << k);
        s.DigitalIn = din;
    }
    return records;
}

// numpy on the same values, loaded once per round from a file; the time of the four reductions.
double Numpy(const QString& file, size_t first, size_t last) {
    QProcess python;
    const QString script = QStringLiteral(
        "import sys, time, numpy\n"
        "a = numpy.fromfile(sys.argv[1], dtype=numpy.float32)[int(sys.argv[2]):int(sys.argv[3])]\n"
        "t = time.perf_counter()\n"
        "r = (a.min(), a.max(), a.mean(dtype=numpy.float64), a.std(dtype=numpy.float64))\n"
        "print(time.perf_counter() - t, *r)\n");
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), script, file, QString::number(first), QString::number(last + 1)});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return std::nan("");
    return python.readAllStandardOutput().split(' ').front().toDouble();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 7;
    constexpr size_t Count = 10'000'000;

    TfDataSet window;
    window.SetRecords(Recording(Count));
    window.resize(1280, 800 + 40);
    window.show();
    window.SetItemCount(static_cast<int>(Count));
    window.PageControl1->setCurrentWidget(window.tsChart);
    QApplication::processEvents();
    auto& page = *static_cast<TChartPage*>(window.tsChart);
    const std::vector<TFSData>& records = window.Records();
    const TChartIndex& index = window.View().ChartIndex();
    // The builder's share, off the GUI thread wherever the samples come from.
    const double statsBuild = bench::Time([&] { TChartStats().Build(records); });
    const TChartStats& stats = window.View().ChartStats();

    // The values as numpy reads them.
    const QString values = QStringLiteral("bench_measure_values.f32");
    {
        QFile file(values);
        if (file.open(QIODevice::WriteOnly)) {
            std::vector<float> ain(Count);
            for (size_t i = 0; i < Count; ++i)
                ain[i] = records[i].AnalogIn;
            file.write(reinterpret_cast<const char*>(ain.data()),
                       static_cast<qint64>(ain.size() * sizeof(float)));
        }
    }

    std::mt19937_64 random(5);
    const auto range = [&] {
        const size_t a = random() % Count, b = random() % Count;
        return std::pair<size_t, size_t>{std::min(a, b), std::max(a, b)};
    };
    TChartPainter traced;
    traced.Traces = 0xFF;
    QImage image(1280, 800, QImage::Format_RGB32);
    // The first statistics of a window just opened, as the bench opens: what the GUI thread does
    // once the recording has been built where it was read.
    double firstStats = 0;
    {
        TfDataSet fresh;
        fresh.SetRecording(BuildRecording(records));
        fresh.resize(1280, 800 + 40);
        fresh.show();
        fresh.PageControl1->setCurrentWidget(fresh.tsChart);
        QApplication::processEvents();
        firstStats = bench::Time([&] { fresh.ChartPage().OpenBench(true); });
    }
    page.OpenBench(true);
    const double levelsBuild = bench::Time([&] { page.Bench().SetLevels(8, 2); });
    int levelStep = 0;
    page.Bench().SetCursor(0, Count / 10);
    size_t cursorAt = Count / 2;
    std::vector<double> numpyWhole, oursWhole;
    const std::vector<std::function<double()>> contenders = {
        [&] {
            double worst = 0;
            for (int k = 0; k <= 20; ++k) {
                const auto [first, last] =
                    k == 0 ? std::pair<size_t, size_t>{0, Count - 1} : range();
                volatile double sink = 0;
                const double seconds = bench::Time([&] {
                    const TRangeStats s = RangeStats(records, index, stats, first, last, 8, 2);
                    sink = s.Mean + s.StdDev + s.Min + s.Max + s.SecondsAbove;
                });
                worst = std::max(worst, seconds);
            }
            return worst;
        },
        [&] {
            double worst = 0;
            for (int k = 0; k < 10; ++k) {
                const auto [first, last] = range();
                volatile size_t sink = 0;
                worst =
                    std::max(worst, bench::Time([&] {
                                 sink =
                                     DigitalStats(records, index, stats, first, last, k % 3).Rising;
                             }));
            }
            return worst;
        },
        [&] {
            return bench::Time([&] {
                QPainter canvas(&image);
                traced.Draw(canvas, 1280, 800, records, index, nullptr, &stats);
            });
        },
        [&] {
            // One step of the cursor, as an arrow key or the mouse moves it, painted at once.
            cursorAt = (cursorAt + 7919) % Count;
            return bench::Time([&] {
                page.Bench().SetCursor(1, cursorAt);
                page.repaint();
            });
        },
        [&] {
            // A level moved on noisy data: every group reaches across it.
            ++levelStep;
            return bench::Time([&] { page.Bench().SetLevels(8 - 0.01 * levelStep, 2); });
        },
        [&] {
            const double seconds = Numpy(values, 0, Count - 1);
            numpyWhole.push_back(seconds);
            oursWhole.push_back(bench::Time([&] {
                volatile double sink = RangeStats(records, index, stats, 0, Count - 1, 8, 2).StdDev;
                (void)sink;
            }));
            return seconds;
        },
    };
    const std::vector<std::vector<double>> seconds = bench::Interleave(rounds, contenders);
    QFile::remove(values);

    // The window kept from answering while 10 M samples whose clock restarts every 100 samples
    // are drawn: the longest the GUI thread is held, from asking for the drawing to showing it.
    std::vector<double> held, whole, dragged;
    {
        TfDataSet slow;
        std::vector<TFSData> restarting = Recording(Count);
        for (size_t i = 0; i < Count; ++i)
            restarting[i].Time = bench::StampAt(Count / 2 + i % 100);
        slow.SetRecords(std::move(restarting));
        slow.resize(1280, 800 + 40);
        slow.show();
        slow.SetItemCount(static_cast<int>(Count));
        slow.View().ChartIndex();
        QApplication::processEvents();
        auto& slowPage = *static_cast<TChartPage*>(slow.tsChart);
        for (int round = 0; round < std::max(3, rounds / 2); ++round) {
            double longest = 0;
            const double all = bench::Time([&] {
                longest = bench::Time([&] {
                    if (round == 0)
                        slow.PageControl1->setCurrentWidget(slow.tsChart);
                    else
                        slow.tsChartShow();
                });
                while (slowPage.Renderer().Busy())
                    longest = std::max(longest, bench::Time([] {
                                           QApplication::processEvents(QEventLoop::AllEvents, 5);
                                       }));
            });
            held.push_back(longest);
            whole.push_back(all);
        }
        // A cursor dragged across the chart: each position finds the nearest sample, whose time
        // here lies in every block's range.
        slowPage.OpenBench(true);
        QApplication::processEvents();
        while (slowPage.Renderer().Busy())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        const TChartMapping& map = slow.View().Chart.Mapping();
        for (int round = 0; round < std::max(3, rounds / 2); ++round) {
            double longest = 0;
            for (int k = 0; k <= 20; ++k) {
                const int x = map.PlotLeft + (map.PlotWidth * ((k * 7 + round) % 21)) / 20;
                longest = std::max(longest, bench::Time([&] { slowPage.PlaceCursorAt(0, x); }));
            }
            dragged.push_back(longest);
        }
    }

    // The first showing of a 50 M window: its index built at the showing, as before, and built
    // while the samples arrived (through the download's sink, a sample at a time).
    constexpr size_t Big = 50'000'000;
    TRecording big;
    double sinkSeconds = 0, vectorSeconds = 0;
    {
        const std::vector<TFSData> arriving = Recording(Big);
        std::vector<TFSData> plain;
        vectorSeconds = bench::Time([&] {
            TRecordVector sink(plain);
            sink.Announce(Big);
            for (const TFSData& sample : arriving)
                sink.Take(sample);
        });
        plain = {};
        sinkSeconds = bench::Time([&] {
            TRecordingBuilder builder;
            builder.Announce(Big);
            for (const TFSData& sample : arriving)
                builder.Take(sample);
            big = builder.Finish();
        });
    }
    const auto firstShowing = [&] {
        TfDataSet shown;
        shown.SetRecording(std::move(big));
        shown.resize(1280, 800 + 40);
        shown.show();
        QApplication::processEvents();
        const double time =
            bench::Time([&] { shown.PageControl1->setCurrentWidget(shown.tsChart); });
        big = shown.TakeRecording();
        return time;
    };
    const std::vector<std::vector<double>> showings =
        bench::Interleave(std::max(3, rounds / 2), {[&] { return firstShowing(); }});

    std::printf("Measurement bench at 10 M samples, %d interleaved rounds\n", rounds);
    using bench::Milliseconds;
    using bench::Stats;
    bench::Info("statistics built, 10 M samples (once)", Stats({statsBuild * 1e3}), "%.1f", "ms");
    bench::Info("levels set: the time above and below of every group (once)",
                Stats({levelsBuild * 1e3}), "%.1f", "ms");
    const bench::TStats opened = Stats({firstStats * 1e3});
    bench::Row("GUI thread at the first statistics, 10 M (was 90 ms)", opened, "%.2f", "ms",
               "<= 50 ms", opened.Max <= 50);
    const bench::TStats level = Stats(Milliseconds(seconds[4]));
    bench::Row("GUI thread at a level change, 10 M noisy (was 95 ms)", level, "%.2f", "ms",
               "<= 50 ms", level.Max <= 50);
    const bench::TStats any = Stats(Milliseconds(seconds[0]));
    bench::Row("statistics of any range at 10 M (slowest of 21 per round)", any, "%.3f", "ms",
               "<= 5 ms", any.Median <= 5);
    bench::Info("digital measurements of a random range at 10 M (slowest of 10 per round)",
                Stats(Milliseconds(seconds[1])), "%.2f", "ms");
    const bench::TStats traces = Stats(Milliseconds(seconds[2]));
    bench::Row("chart redraw, 10 M with all eight traces", traces, "%.2f", "ms", "<= 10 ms",
               traces.Median <= 10);
    const bench::TStats cursor = Stats(Milliseconds(seconds[3]));
    bench::Row("cursor moved at 10 M, readout, statistics and redraw", cursor, "%.2f", "ms",
               "<= 16 ms", cursor.Median <= 16);
    if (std::isnan(numpyWhole.front())) {
        bench::Row("numpy min, max, mean, std at 10 M", "not run: /usr/bin/python3 -c numpy failed",
                   "side by side", false);
    } else {
        bench::Info("numpy min, max, mean and std, 10 M float32", Stats(Milliseconds(numpyWhole)),
                    "%.2f", "ms");
        bench::Info("ours, the same four and more, 10 M", Stats(Milliseconds(oursWhole)), "%.3f",
                    "ms");
        const bench::TStats ratio = Stats(bench::Ratios(oursWhole, numpyWhole));
        bench::Row("statistics of 10 M / numpy's min, max, mean, std", ratio, "%.4f", "x",
                   "side by side", true);
    }
    bench::Info("slow redraw on the worker, 10 M restarting every 100 samples",
                Stats(Milliseconds(whole)), "%.0f", "ms");
    const bench::TStats drag = Stats(Milliseconds(dragged));
    bench::Row("GUI thread at a cursor drag step, 10 M restarting (was 157 ms)", drag, "%.2f", "ms",
               "<= 50 ms", drag.Max <= 50);
    const bench::TStats gui = Stats(Milliseconds(held));
    bench::Row("GUI thread held at most, during that redraw", gui, "%.2f", "ms", "<= 50 ms",
               gui.Max <= 50);
    const bench::TStats first = Stats(Milliseconds(showings[0]));
    bench::Row("first showing of a 50 M window, index built as the samples arrived", first, "%.1f",
               "ms", "<= 100 ms", first.Median <= 100);
    bench::Info("download sink, 50 M samples: vector alone (once)", Stats({vectorSeconds * 1e3}),
                "%.0f", "ms");
    bench::Info("download sink, 50 M samples: vector, index and statistics (once)",
                Stats({sinkSeconds * 1e3}), "%.0f", "ms");
    const double kept = static_cast<double>(stats.MemoryBytes()) / Count;
    char memory[64];
    std::snprintf(memory, sizeof memory, "%.3f B/sample", kept);
    bench::Row("statistics and traces kept beyond the chart's index", memory, "<= 1 B", kept <= 1);
    return 0;
}
