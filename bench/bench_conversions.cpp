// Speed of the number and date-time texts that the dataset table and the chart produce for every
// visible cell and label, measured side by side with the C library doing similar work.

#include "platform/Conversions.h"
#include "platform/DateTime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Averages over the whole loop, so loop overhead is part of both sides of a comparison: 2,000,000
// calls in 0.1 s give 50 ns each. `calls` must not be zero.
template <class F> double NanosecondsPerCall(size_t calls, F &&f) {
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < calls; ++i)
        f(i);
    const std::chrono::duration<double, std::nano> elapsed =
        std::chrono::steady_clock::now() - start;
    return elapsed.count() / static_cast<double>(calls);
}

// A ratio below 1 means the program's own function is faster: 50 ns against 100 ns prints 0.50.
void Report(const char *what, double ours, const char *reference, double theirs) {
    std::printf("%-34s %7.1f ns   %-26s %7.1f ns   ratio %.2f\n", what, ours, reference, theirs,
                ours / theirs);
}

} // namespace

int main() {
    constexpr size_t Calls = 2'000'000;
    // The size is a power of two, so `i & 4095` wraps the call index without a division: call 4096
    // reads element 0 again.
    std::vector<float> floats(4096);
    std::vector<double> doubles(4096), times(4096);
    // A fixed seed repeats the same inputs on every run with the same C library.
    std::srand(1);
    for (size_t i = 0; i < floats.size(); ++i) {
        // Thousandths between -1000 and 1000, matching the three decimals formatted below.
        floats[i] = static_cast<float>(std::rand() % 2000001 - 1000000) / 1000.0f;
        doubles[i] = static_cast<double>(std::rand()) / RAND_MAX * 200.0 - 100.0;
        // The whole part stays fixed and the fraction varies.
        times[i] = 39813.0 + static_cast<double>(std::rand()) / RAND_MAX;
    }
    // Collects the text lengths and is printed at the end, so the compiler cannot drop the
    // measured calls as unused.
    size_t sink = 0;
    char buffer[64];

    const double fixedFloat = NanosecondsPerCall(
        Calls, [&](size_t i) { sink += FormatFixed(floats[i & 4095], 3).size(); });
    const double printfFloat = NanosecondsPerCall(Calls, [&](size_t i) {
        sink += std::snprintf(buffer, sizeof buffer, "%.3f", floats[i & 4095]);
    });
    Report("FormatFixed(float, 3)", fixedFloat, "snprintf(\"%.3f\")", printfFloat);

    const double fixedDouble = NanosecondsPerCall(
        Calls, [&](size_t i) { sink += FormatFixed(doubles[i & 4095], 2).size(); });
    const double printfDouble = NanosecondsPerCall(Calls, [&](size_t i) {
        sink += std::snprintf(buffer, sizeof buffer, "%.2f", doubles[i & 4095]);
    });
    Report("FormatFixed(double, 2)", fixedDouble, "snprintf(\"%.2f\")", printfDouble);

    const double label = NanosecondsPerCall(
        Calls, [&](size_t i) { sink += FormatChartDateTime(times[i & 4095]).size(); });
    // The fields come straight from the call index, so this side does not pay for splitting a
    // date-time value. Index 61 prints 13:01:02.061 and 2008.02.06.
    const double printfLabel = NanosecondsPerCall(Calls, [&](size_t i) {
        sink += std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d\n %04d.%02d.%02d",
                              int(i % 24), int(i % 60), int(i % 59), int(i % 1000), 2008,
                              int(i % 12 + 1), int(i % 28 + 1));
    });
    Report("FormatChartDateTime", label, "snprintf of the same fields", printfLabel);

    // Built before either clock starts, so both parsers read identical texts and formatting is not
    // timed.
    std::vector<std::string> texts;
    for (double d : doubles)
        texts.push_back(FormatFixed(d, 3));
    double parsed = 0;
    const double strToFloat =
        NanosecondsPerCall(Calls, [&](size_t i) { parsed += StrToFloat(texts[i & 4095]); });
    const double strtodTime = NanosecondsPerCall(
        Calls, [&](size_t i) { parsed += std::strtod(texts[i & 4095].c_str(), nullptr); });
    Report("StrToFloat", strToFloat, "strtod", strtodTime);

    // Printing both sums is what makes the results of all the loops count as used.
    std::printf("(checksum %zu %.3f)\n", sink, parsed);
    return 0;
}
