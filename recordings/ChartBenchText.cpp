/*
 * Formats the cursor, analog and digital read-outs as text and finds which samples lie in a span
 * of time. The text functions depend only on their arguments and write a dash for a value that is
 * NaN or a cursor that is not placed. SamplesInSpan gives the first and last sample for the
 * statistics of a zoomed chart, using the chart index to avoid converting every time stamp.
 */
#include "recordings/ChartBenchText.h"

#include "model/StampTime.h"

#include "platform/Conversions.h"
#include "recordings/DataSetModel.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const Dash = "\u2013";

std::string Fixed(double value, int decimals) {
    return std::isnan(value) ? Dash : FormatFixed(value, decimals);
}

std::string Position(const std::vector<TFSData>& records, size_t i) {
    if (i >= records.size())
        return Dash;
    return TDataSetModel::CellText(records[i], 0, TDataSetModel::colTime) + " (" +
           TDataSetModel::CellText(records[i], 0, TDataSetModel::colAIN) + ")";
}

} // namespace

// With no cursor placed the result is empty, which lets the panel show its hint instead. With one
// placed, the other reads as a dash and the differences are left out.
std::string CursorReadoutText(const std::vector<TFSData>& records, size_t a, size_t b) {
    if (a >= records.size() && b >= records.size())
        return "";
    std::string text = "A: " + Position(records, a) + "   B: " + Position(records, b);
    if (a >= records.size() || b >= records.size())
        return text;
    // Date-times count days, hence the factor 86400. The sign is kept: B earlier than A gives a
    // negative time and frequency.
    const double dt =
        (TimeStampToDateTime(records[b].Time) - TimeStampToDateTime(records[a].Time)) * 86400;
    // Hundredths are what the stamps hold: round away what the date-time arithmetic adds.
    const double seconds = std::round(dt * 100) / 100;
    text += "   \u0394t: " + FormatFixed(seconds, 2) + " s";
    // A difference of 0.25 s gives 4.000 Hz; equal stamps give a dash instead of a division by
    // zero.
    text +=
        "   1/\u0394t: " + (seconds == 0 ? std::string(Dash) : FormatFixed(1 / seconds, 3)) + " Hz";
    const double dv = static_cast<double>(records[b].AnalogIn) - records[a].AnalogIn;
    text += "   \u0394AIN: " + (std::isnan(dv) ? std::string(Dash) : FormatFixed(dv, 3));
    // Both end samples count, so cursors at 10 and 14 give 5. The smaller index is subtracted from
    // the larger because size_t cannot go negative.
    text += "   Vzorků: " + std::to_string((a < b ? b - a : a - b) + 1);
    return text;
}

std::string StatsText(const TRangeStats& s, bool betweenCursors, double high, double low) {
    std::string text = betweenCursors ? "Mezi kurzory:" : "Zobrazený úsek:";
    text += "   min " + Fixed(s.Min, 3) + "   max " + Fixed(s.Max, 3);
    text += "   průměr " + Fixed(s.Mean, 3) + "   RMS " + Fixed(s.Rms, 3);
    text += "   směr. odchylka " + Fixed(s.StdDev, 3);
    text += "   vzorků " + std::to_string(s.Count) + "   mezer " + std::to_string(s.Gaps);
    text += "   délka " + FormatFixed(s.Seconds, 2) + " s";
    if (!std::isnan(high))
        text += "   nad " + FormatFixed(high, 2) + ": " + FormatFixed(s.SecondsAbove, 2) + " s";
    if (!std::isnan(low))
        text += "   pod " + FormatFixed(low, 2) + ": " + FormatFixed(s.SecondsBelow, 2) + " s";
    return text;
}

std::string DigitalText(const TDigitalStats& s, int input) {
    std::string text = "DIN" + std::to_string(input) + ":";
    text += "   náběžné hrany " + std::to_string(s.Rising);
    text += "   sestupné hrany " + std::to_string(s.Falling);
    text += "   perioda " + Fixed(s.Period, 3) + " s";
    text += "   frekvence " + Fixed(s.Frequency, 3) + " Hz";
    // Duty is a fraction, 0.25 being shown as 25.0 %; NaN stays NaN when multiplied and still
    // becomes a dash.
    text += "   střída " + Fixed(s.Duty * 100, 1) + " %";
    text += "   puls " + Fixed(s.ShortestPulse, 2) + " až " + Fixed(s.LongestPulse, 2) + " s";
    return text;
}

// Returns the lowest and highest index inside the span, both ends included, or SIZE_MAX twice when
// there is none or the index does not match the records. Samples between the two may still lie
// outside the span where time runs back.
std::pair<size_t, size_t> SamplesInSpan(const std::vector<TFSData>& records,
                                        const TChartIndex& index, const TTimeSpan& span) {
    size_t first = SIZE_MAX, last = SIZE_MAX;
    if (!index.Built() || index.Count() != records.size() || records.empty())
        return {first, last};
    TStampConverter convert;
    const auto inside = [&](size_t i) {
        const double t = convert(records[i].Time);
        return t >= span.Min && t <= span.Max;
    };
    const auto take = [&](size_t i) {
        first = first == SIZE_MAX ? i : std::min(first, i);
        // SIZE_MAX means "none yet" and must be tested first, as std::max would otherwise keep it
        // for good.
        last = last == SIZE_MAX ? i : std::max(last, i);
    };
    if (!index.Disordered()) {
        const std::vector<size_t>& starts = index.StretchStarts();
        for (size_t s = 0; s < starts.size(); ++s) {
            const size_t begin = starts[s];
            const size_t end = s + 1 < starts.size() ? starts[s + 1] : records.size();
            // In a stretch the samples in the span follow one another.
            size_t lo = begin, hi = end;
            // Two binary searches per stretch: the first finds the earliest sample not before the
            // span, the second the earliest one after it. For times 1, 2, 3, 4 and the span 2 to
            // 3, lo is 1 and top is 3, so samples 1 and 2 are taken.
            while (lo < hi) {
                const size_t middle = lo + (hi - lo) / 2;
                if (convert(records[middle].Time) < span.Min)
                    lo = middle + 1;
                else
                    hi = middle;
            }
            size_t top = lo, limit = end;
            while (top < limit) {
                const size_t middle = top + (limit - top) / 2;
                if (convert(records[middle].Time) <= span.Max)
                    top = middle + 1;
                else
                    limit = middle;
            }
            if (lo < top) {
                take(lo);
                take(top - 1);
            }
        }
        return {first, last};
    }
    const std::vector<TChartBlock>& blocks = index.Blocks();
    constexpr size_t B = TChartIndex::BlockSize;
    // A block whose time range misses the span is skipped whole. One that meets it may still hold
    // no sample inside, so its samples are tested one by one.
    const auto meets = [&](size_t b) {
        return blocks[b].MinTime <= span.Max && blocks[b].MaxTime >= span.Min;
    };
    for (size_t b = 0; b < blocks.size() && first == SIZE_MAX; ++b)
        if (meets(b))
            for (size_t i = b * B; i < std::min(b * B + B, records.size()); ++i)
                if (inside(i)) {
                    take(i);
                    break;
                }
    // Searches backwards for the last sample and stops once it differs from the first. Blocks that
    // end before `first` are passed over; if only one sample is inside, the search finds it again
    // and `last` stays equal to `first`.
    for (size_t b = blocks.size(); b-- > 0 && first != SIZE_MAX && last == first;)
        if (meets(b) && b * B + B > first)
            for (size_t i = std::min(b * B + B, records.size()); i-- > b * B;)
                if (inside(i)) {
                    take(i);
                    break;
                }
    return {first, last};
}
