#pragma once
// What every benchmark shares: contenders timed in interleaved rounds, so that a noisy machine
// slows all of them alike; medians with min and max, never best-of; ratios taken pair by pair
// within one round; and the result row that scripts/bench.sh gathers into one table:
//
//   | figure | median (min–max) | target | met |
//
// Rows start with "| " and have exactly these four cells; any other output is commentary.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

using TClock = std::chrono::steady_clock;

inline double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// Runs `run` once and returns the wall time it took, in seconds.
template <class F> double Time(F&& run) {
    const auto start = TClock::now();
    run();
    return SecondsSince(start);
}

struct TStats {
    double Median = 0;
    double Min = 0;
    double Max = 0;
    size_t Count = 0;
};

inline TStats Stats(std::vector<double> values) {
    TStats stats;
    stats.Count = values.size();
    if (values.empty())
        return stats;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    stats.Median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    stats.Min = values.front();
    stats.Max = values.back();
    return stats;
}

// The ratio a[i] / b[i] of every round.
inline std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        ratios.push_back(a[i] / b[i]);
    return ratios;
}

// Each round runs every contender once; the order turns by one place each round, so that no
// contender always follows the same one. Returns the seconds of each contender, round by round.
// A contender may return the time itself (double) to leave its setup out of the figure.
inline std::vector<std::vector<double>>
Interleave(int rounds, const std::vector<std::function<double()>>& contenders) {
    std::vector<std::vector<double>> seconds(contenders.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t k = 0; k < contenders.size(); ++k) {
            const size_t which = (k + static_cast<size_t>(round)) % contenders.size();
            seconds[which].push_back(contenders[which]());
        }
    return seconds;
}

// Wraps a contender that does not time itself.
template <class F> std::function<double()> Timed(F run) {
    return [run]() mutable { return Time(run); };
}

// One row of the table. `format` prints one value (for example "%.2f"); `unit` follows the
// figures ("ms", "x", "%").
inline void Row(const std::string& figure, const TStats& stats, const char* format,
                const std::string& unit, const std::string& target, bool met) {
    char median[64], low[64], high[64];
    std::snprintf(median, sizeof median, format, stats.Median);
    std::snprintf(low, sizeof low, format, stats.Min);
    std::snprintf(high, sizeof high, format, stats.Max);
    const std::string space = unit.empty() ? "" : " ";
    std::printf("| %s | %s%s%s (%s\u2013%s, n=%zu) | %s | %s |\n", figure.c_str(), median,
                space.c_str(), unit.c_str(), low, high, stats.Count, target.c_str(),
                met ? "yes" : "NO");
    std::fflush(stdout);
}

// A row for a single measurement that has no spread (a size, a yes/no check).
inline void Row(const std::string& figure, const std::string& value, const std::string& target,
                bool met) {
    std::printf("| %s | %s | %s | %s |\n", figure.c_str(), value.c_str(), target.c_str(),
                met ? "yes" : "NO");
    std::fflush(stdout);
}

// Rows for figures without a target of their own, shown for comparison.
inline void Info(const std::string& figure, const TStats& stats, const char* format,
                 const std::string& unit) {
    char median[64], low[64], high[64];
    std::snprintf(median, sizeof median, format, stats.Median);
    std::snprintf(low, sizeof low, format, stats.Min);
    std::snprintf(high, sizeof high, format, stats.Max);
    const std::string space = unit.empty() ? "" : " ";
    std::printf("| %s | %s%s%s (%s\u2013%s, n=%zu) | \u2013 | \u2013 |\n", figure.c_str(), median,
                space.c_str(), unit.c_str(), low, high, stats.Count);
    std::fflush(stdout);
}

// Milliseconds of a list of seconds.
inline std::vector<double> Milliseconds(std::vector<double> seconds) {
    for (double& s : seconds)
        s *= 1e3;
    return seconds;
}

} // namespace bench
