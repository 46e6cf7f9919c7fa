// Speed of the number and date-time texts that the dataset table and the chart produce for every
// visible cell and label, measured side by side with the C library doing similar work, in
// interleaved rounds. These have no targets of their own: they show where the table's and the
// chart's texts stand.

#include "BenchSupport.h"

#include "platform/Conversions.h"
#include "platform/DateTime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int Rounds = 5;

template <class F> double NanosecondsPerCall(size_t calls, F& f) {
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < calls; ++i)
        f(i);
    const std::chrono::duration<double, std::nano> elapsed =
        std::chrono::steady_clock::now() - start;
    return elapsed.count() / static_cast<double>(calls);
}

// Both in interleaved rounds; rows of ns per call and of the ratio, round by round.
template <class A, class B>
void Compare(const char* what, size_t calls, A ours, const char* reference, B theirs) {
    const auto times =
        bench::Interleave(Rounds, {[&] { return NanosecondsPerCall(calls, ours); },
                                   [&] { return NanosecondsPerCall(calls, theirs); }});
    bench::Info(std::string("conversions: ") + what, bench::Stats(times[0]), "%.1f", "ns");
    bench::Info(std::string("conversions: ") + reference, bench::Stats(times[1]), "%.1f", "ns");
    bench::Info(std::string("conversions: ") + what + " / " + reference,
                bench::Stats(bench::Ratios(times[0], times[1])), "%.2f", "x");
}

} // namespace

int main() {
    constexpr size_t Calls = 2'000'000;
    std::vector<float> floats(4096);
    std::vector<double> doubles(4096), times(4096);
    std::srand(1);
    for (size_t i = 0; i < floats.size(); ++i) {
        floats[i] = static_cast<float>(std::rand() % 2000001 - 1000000) / 1000.0f;
        doubles[i] = static_cast<double>(std::rand()) / RAND_MAX * 200.0 - 100.0;
        times[i] = 39813.0 + static_cast<double>(std::rand()) / RAND_MAX;
    }
    size_t sink = 0;
    char buffer[64];

    Compare(
        "FormatFixed(float, 3)", Calls,
        [&](size_t i) { sink += FormatFixed(floats[i & 4095], 3).size(); }, "snprintf(\"%.3f\")",
        [&](size_t i) { sink += std::snprintf(buffer, sizeof buffer, "%.3f", floats[i & 4095]); });

    Compare(
        "FormatFixed(double, 2)", Calls,
        [&](size_t i) { sink += FormatFixed(doubles[i & 4095], 2).size(); }, "snprintf(\"%.2f\")",
        [&](size_t i) { sink += std::snprintf(buffer, sizeof buffer, "%.2f", doubles[i & 4095]); });

    Compare(
        "FormatChartDateTime", Calls,
        [&](size_t i) { sink += FormatChartDateTime(times[i & 4095]).size(); },
        "snprintf of the same fields",
        [&](size_t i) {
            sink += std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d\n %04d.%02d.%02d",
                                  int(i % 24), int(i % 60), int(i % 59), int(i % 1000), 2008,
                                  int(i % 12 + 1), int(i % 28 + 1));
        });

    std::vector<std::string> texts;
    for (double d : doubles)
        texts.push_back(FormatFixed(d, 3));
    double parsed = 0;
    Compare(
        "StrToFloat", Calls, [&](size_t i) { parsed += StrToFloat(texts[i & 4095]); }, "strtod",
        [&](size_t i) { parsed += std::strtod(texts[i & 4095].c_str(), nullptr); });

    std::printf("(checksum %zu %.3f)\n", sink, parsed);
    return 0;
}
