#pragma once
// The measurement bench's texts, and the samples of a span: pure functions, tested directly.

#include "model/ChartIndex.h"
#include "model/ChartStats.h"

#include "protocol/Records.h"
#include "recordings/ChartGeometry.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// "A: 2008.12.31 23:59:58.07 (1.500)   B: ...   Δt: 1.00 s   1/Δt: 1.000 Hz   ΔAIN: 0.250
// Vzorků: 101", times and values as the table shows them; a cursor not placed shows "–". Empty
// when neither is placed.
std::string CursorReadoutText(const std::vector<TFSData>& records, size_t a, size_t b);

// The statistics, headed by where they come from ("Mezi kurzory" or "Zobrazený úsek"); the times
// above and below only for the levels that are on (NaN for off).
std::string StatsText(const TRangeStats& stats, bool betweenCursors, double high, double low);

// "DIN3: náběžné hrany 12   sestupné hrany 12   perioda 0.100 s   ..."
std::string DigitalText(const TDigitalStats& stats, int input);

// The first and the last sample in stored order whose time lies in the span; {SIZE_MAX, SIZE_MAX}
// for none.
std::pair<size_t, size_t> SamplesInSpan(const std::vector<TFSData>& records,
                                        const TChartIndex& index, const TTimeSpan& span);
