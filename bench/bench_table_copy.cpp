// Copying 1,000,000 rows of the dataset window's table to the clipboard: the whole copy against
// the target of 2 s, and the longest the GUI thread is held at a time against 50 ms, as medians of
// five rounds. Run with QT_QPA_PLATFORM=offscreen.

#include "recordings/TableCopy.h"

#include <QApplication>
#include <QClipboard>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    constexpr size_t Rows = 1'000'000;
    std::vector<TFSData> samples(Rows);
    for (size_t i = 0; i < Rows; ++i) {
        samples[i].TriggerSource = 0x02;
        samples[i].Time = {0x00, 0x30, 0x12, 0x17, 0x05, 0x08, static_cast<uint8_t>(i % 100)};
        samples[i].AnalogIn = static_cast<float>(i % 1000) * 0.01f;
    }
    std::vector<double> totals, longest;
    for (int round = 0; round < 5; ++round) {
        TTableCopy copy;
        bool done = false;
        QObject::connect(&copy, &TTableCopy::Copied, [&] { done = true; });
        const auto start = Clock::now();
        auto turn = start;
        copy.Start(samples, 0, Rows - 1, ',');
        double held = Ms(Clock::now() - turn);
        while (!done) {
            turn = Clock::now();
            app.processEvents();
            held = std::max(held, Ms(Clock::now() - turn));
        }
        totals.push_back(Ms(Clock::now() - start));
        longest.push_back(held);
    }
    const double total = Median(totals), held = Median(longest);
    std::printf("copy of %zu rows: %.0f ms (target 2000 ms: %.2fx)\n", Rows, total, total / 2000);
    std::printf("longest hold of the GUI thread: %.1f ms (target 50 ms: %.2fx)\n", held, held / 50);
    std::printf("clipboard: %lld characters\n",
                static_cast<long long>(QApplication::clipboard()->text().size()));
    return total <= 2000 && held <= 50 ? 0 : 1;
}
