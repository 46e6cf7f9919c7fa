#pragma once
// The bench's figures of one span of a recording, as the bench shows them with its cursors on the
// samples nearest two times; varnik-cli's measure and the Python package's measure() share it.

#include "model/ChartStats.h"

#include <cstddef>

class TRecording;

// Its cursors' samples, the analog input's statistics with the levels (NaN: none) and one digital
// input's edges, period and duty.
struct TMeasurement {
    size_t First = 0, Last = 0; // the cursors' samples, First <= Last
    double High = 0, Low = 0;
    int Input = 0;
    TRangeStats Analog;
    TDigitalStats Digital;
};

// The samples nearest `from` and `to` (date-times), as cursors placed there take them.
TMeasurement Measure(const TRecording& recording, double from, double to, int input, double high,
                     double low);
