/*
 * Reads and discards leftover input in one of two ways: an exact number of owed bytes, or whatever
 * comes until the line falls silent. Both loops take waiting bytes first and restart the silence
 * count after each read; otherwise they wait for input in short steps, so that progress can still
 * be told. The line's own clock times everything, and TReporter passes progress to an optional
 * callback.
 */
#include "protocol/LineDrain.h"

#include <algorithm>

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using TDuration = ILine::TClock::duration;

// Tells `report` at the start, then at most every DrainReportInterval.
class TReporter {
public:
    TReporter(ILine& line, const TDrainReport& report) : Line(line), Report(report) {}
    void Tell(const TDrainProgress& progress, bool force = false) {
        if (!Report)
            return;
        const auto now = Line.Now();
        // LastTold starts at the clock's epoch, so Told lets the first report through without
        // comparing against it.
        if (!force && Told && now - LastTold < DrainReportInterval)
            return;
        Told = true;
        LastTold = now;
        Report(progress);
    }

private:
    ILine& Line;
    const TDrainReport& Report;
    bool Told = false;
    ILine::TClock::time_point LastTold{};
};

milliseconds Left(TDuration limit, TDuration spent) {
    return duration_cast<milliseconds>(std::max<TDuration>(limit - spent, TDuration::zero()));
}

} // namespace

milliseconds LineQuietTime(const ILine& line, int baudRate) {
    // Three byte times: a slow line's own pace is never taken for silence.
    return std::max(milliseconds(line.ReadTimeoutMs()), LineTime(3, baudRate));
}

milliseconds LineTime(uint64_t bytes, int baudRate) {
    if (baudRate <= 0)
        return milliseconds(0);
    // Adding baudRate - 1 rounds up: 100 bytes at 9600 give 1009599 / 9600, so 105 ms rather than
    // 104.
    const uint64_t ms =
        (bytes * 10 * 1000 + static_cast<uint64_t>(baudRate) - 1) / static_cast<uint64_t>(baudRate);
    return milliseconds(static_cast<milliseconds::rep>(ms));
}

bool DrainOwed(ILine& line, uint64_t owed, milliseconds quiet, int baudRate,
               const TDrainReport& report) {
    TReporter reporter(line, report);
    TDrainProgress progress;
    progress.Known = true;
    auto lastArrival = line.Now();
    char scrap[4096];
    while (owed > 0) {
        progress.Owed = owed;
        progress.TimeLeft = LineTime(owed, baudRate);
        reporter.Tell(progress);
        if (const uint32_t waiting = line.InQueue()) {
            // Capped at what is waiting, the read need not wait for more; capped at what is owed,
            // it leaves the next answer's bytes alone.
            const auto count = static_cast<uint32_t>(
                std::min<uint64_t>(owed, std::min<uint32_t>(waiting, sizeof scrap)));
            line.Read(scrap, count);
            owed -= count;
            line.SetOwed(owed); // what a drain cut short still leaves to the next one
            progress.Discarded += count;
            lastArrival = line.Now();
            continue;
        }
        const auto silent = line.Now() - lastArrival;
        if (silent >= quiet)
            return false;
        const auto wait = std::min<TDuration>(quiet - silent, DrainReportInterval);
        // The cast cuts a rest below one millisecond to 0; the floor of 1 ms keeps the loop from
        // spinning on it.
        line.WaitForInput(std::max(milliseconds(1), duration_cast<milliseconds>(wait)));
    }
    progress.Owed = 0;
    progress.TimeLeft = milliseconds(0);
    reporter.Tell(progress, true);
    return true;
}

bool DrainUntilQuiet(ILine& line, milliseconds quiet, milliseconds limit,
                     const TDrainReport& report) {
    TReporter reporter(line, report);
    TDrainProgress progress;
    const auto start = line.Now();
    auto lastArrival = start;
    char scrap[4096];
    for (;;) {
        const auto now = line.Now();
        progress.TimeLeft = Left(limit, now - start);
        reporter.Tell(progress);
        if (const uint32_t waiting = line.InQueue()) {
            // Checked before the read, so a sender that never pauses cannot hold the loop past the
            // limit.
            if (now - start >= limit)
                return false;
            const uint32_t count = std::min<uint32_t>(waiting, sizeof scrap);
            line.Read(scrap, count);
            progress.Discarded += count;
            lastArrival = line.Now();
            continue;
        }
        const auto silent = now - lastArrival;
        // Silence is judged before the limit, so a line that meets both at once counts as quiet.
        // With quiet 500 ms and limit 1000 ms, a last byte at 600 ms leaves 400 ms of silence at
        // the limit, which gives false.
        if (silent >= quiet)
            return true;
        if (now - start >= limit)
            return false;
        const auto wait = std::min({quiet - silent, limit - (now - start),
                                    std::chrono::duration_cast<TDuration>(DrainReportInterval)});
        line.WaitForInput(std::max(milliseconds(1), duration_cast<milliseconds>(wait)));
    }
}
