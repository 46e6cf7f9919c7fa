/*
 * Finds the samples nearest two times and gathers the analog and digital statistics of the span
 * between them. The levels and the input are copied into the result, so the formatters need no
 * other source for them.
 */
#include "cli/Measurement.h"

#include "model/Recording.h"

#include <algorithm>
#include <cmath>

TMeasurement Measure(const TRecording& recording, double from, double to, int input, double high,
                     double low) {
    const std::vector<TFSData>& records = recording.Records();
    TMeasurement m;
    m.High = high;
    m.Low = low;
    m.Input = input;
    const size_t a = NearestSample(records, recording.Index(), from);
    const size_t b = NearestSample(records, recording.Index(), to);
    // The times may come in either order.
    m.First = std::min(a, b);
    m.Last = std::max(a, b);
    // No finite sample lies beyond an infinite level; `m` itself keeps the NaN.
    m.Analog = RangeStats(records, recording.Index(), recording.Stats(), m.First, m.Last,
                          std::isnan(high) ? INFINITY : high, std::isnan(low) ? -INFINITY : low);
    m.Digital = DigitalStats(records, recording.Index(), recording.Stats(), m.First, m.Last, input);
    return m;
}
