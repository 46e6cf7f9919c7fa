/*
 * Reduces the digital inputs' samples to bit masks per pixel column and paints those as step
 * traces. TraceColumns sends the samples down one of three routes: each sample in turn, a walk
 * over blocks and groups, or binary searches within stretches of ordered time. All three end in
 * TColumnBuilder::Run, which merges levels and edges into one column and notes the line crossing
 * the columns before it. Finish has to come last, because it adds those crossings to the columns.
 * DrawTraces paints the result, while DrawTracesPlain strokes the samples directly.
 */
#include "recordings/ChartTraces.h"

#include "recordings/SampleColumns.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QString>

#include <algorithm>

namespace {

const QColor TraceColour(0, 110, 0);
const QColor RisingColour(0, 160, 220);
const QColor FallingColour(220, 0, 0);

// Walk advances by G or B and then reads blocks[i / B], so G has to be a multiple of B for i to
// stay on a block boundary.
constexpr size_t B = TChartIndex::BlockSize;
constexpr size_t G = TChartIndex::GroupSize;

// Builds the columns from runs of samples in stored order that share a column. Each run shows the
// levels of its samples and of the sample before it, whose level the line brings in from that
// sample's column; the columns in between show that level alone.
class TColumnBuilder {
public:
    TColumnBuilder(const TChartMapping& map, const std::vector<TFSData>& records,
                   const TChartIndex& index, const TChartStats& stats, uint8_t inputs)
        : Map(map), Records(records), Place(map, records), Index(index), Stats(stats),
          Inputs(inputs), Left(map.PlotLeft), Right(map.PlotLeft + std::max(map.PlotWidth, 0)),
          Columns(static_cast<size_t>(Right - Left + 1)), HighSpans(Columns.size() + 1),
          LowSpans(Columns.size() + 1) {}

    int X(size_t i) { return Place.X(i); }

    // Samples first to last, all in column x; and, or: their levels.
    void Run(size_t first, int x, uint8_t andBits, uint8_t orBits, uint8_t rising,
             uint8_t falling) {
        // A bit is low if at least one sample had it clear, hence the inverted AND. Levels 01 and
        // 11 give AND 01 and OR 11: input 0 is only high, input 1 is both high and low.
        uint8_t high = orBits, low = static_cast<uint8_t>(~andBits);
        if (first > 0) {
            // The line reaches x at the previous sample's level and changes there, so that level
            // shows in column x too.
            const uint8_t before = Records[first - 1].DigitalIn;
            high |= before;
            low |= static_cast<uint8_t>(~before);
            // Time may run backwards between samples, so the two columns are put in order first.
            // Both end columns are left out: x is filled below, and the other one got this level
            // from its own run.
            const int from = X(first - 1);
            if (from != x)
                Between(std::min(from, x) + 1, std::max(from, x) - 1, before);
        }
        // This test comes after Between because a line between two samples off opposite sides
        // still crosses the whole plot.
        if (x < Left || x > Right)
            return;
        TTraceColumn& column = Columns[static_cast<size_t>(x - Left)];
        column.High |= high & Inputs;
        column.Low |= low & Inputs;
        // Only this run's own levels count as a change. Two separate passes over a column, one
        // high and one low, set both level bits but make no vertical stroke.
        column.Change |= high & low & Inputs;
        column.Rising |= rising & Inputs;
        column.Falling |= falling & Inputs;
    }
    void Sample(size_t i, int x) {
        const TFSData& s = Records[i];
        Run(i, x, s.DigitalIn, s.DigitalIn, s.ExtRising, s.ExtFalling);
    }
    void Sample(size_t i) { Sample(i, X(i)); }

    // Samples [first, last) in column x, from the summaries of their whole blocks and groups.
    void Range(size_t first, size_t last, int x) {
        TDigitalBlock bits;
        const std::vector<TDigitalBlock>& blocks = Stats.DigitalBlocks();
        const std::vector<TDigitalBlock>& groups = Stats.DigitalGroups();
        // Takes the largest aligned unit that still fits. With B as 4 and G as 16 for
        // illustration, samples 3 to 23 are read as sample 3, then the blocks at 4, 8, 12, 16 and
        // 20; the group at 16 would run past the end.
        for (size_t i = first; i < last;) {
            if (i % G == 0 && i + G <= last) {
                bits.Add(groups[i / G]);
                i += G;
            } else if (i % B == 0 && i + B <= last) {
                bits.Add(blocks[i / B]);
                i += B;
            } else {
                bits.Add(Records[i]);
                ++i;
            }
        }
        Run(first, x, bits.And, bits.Or, bits.Rising, bits.Falling);
    }

    // A stretch [first, last) of non-decreasing time: each visible column's samples found by
    // binary search; of those outside, only the ones next to the visible ones can bring a level
    // in.
    void Stretch(size_t first, size_t last) {
        // lo is the first sample at or right of the plot's left edge, hi the first one beyond its
        // right edge. The samples skipped before lo need no run of their own, since the run at lo
        // reads the level of lo - 1 itself.
        const size_t lo = Place.FirstFrom(first, last, Left);
        const size_t hi = Place.FirstFrom(lo, last, Right + 1);
        if (lo > first)
            Sample(first); // the line comes to it from wherever the last stretch ended
        for (size_t i = lo; i < hi;) {
            const int x = X(i);
            // The search starts at i + 1, so each step takes at least one sample and the loop
            // ends.
            const size_t end = Place.FirstFrom(i + 1, hi, x + 1);
            Range(i, end, x);
            i = end;
        }
        // Draws the line that leaves the plot on the right; everything after hi in this stretch
        // lies further right.
        if (hi < last)
            Sample(hi);
    }

    // Any time order: whole groups and blocks within one column from their summaries, the rest
    // sample by sample; those wholly on one side of the plot only at their ends.
    void Walk() {
        const size_t count = Records.size();
        // Both ends must lie off the same side. A block reaching from left of the plot to right of
        // it may cross it and is not skipped.
        const auto aside = [&](int a, int b) {
            return (a < Left && b < Left) || (a > Right && b > Right);
        };
        const std::vector<TChartBlock>& groups = Index.Groups();
        const std::vector<TChartBlock>& blocks = Index.Blocks();
        for (size_t i = 0; i < count;) {
            if (i % G == 0 && i + G <= count) {
                // The lowest and highest time bound all samples of the group, so if both fall in
                // one column, the samples between do too, whatever their order.
                const int a = Map.TimeToX(groups[i / G].MinTime);
                const int b = Map.TimeToX(groups[i / G].MaxTime);
                if (a == b || aside(a, b)) {
                    if (a == b) {
                        Range(i, i + G, a);
                    } else {
                        // The first sample draws the move into the group, which may cross the
                        // plot; moves inside the group stay off it.
                        Sample(i);
                        Sample(i + G - 1);
                    }
                    i += G;
                    continue;
                }
            }
            // The last block may be short, so its end is limited to the sample count. A short last
            // group never gets here as a group and is taken by blocks.
            const size_t end = std::min(i + B, count);
            const int a = Map.TimeToX(blocks[i / B].MinTime);
            const int b = Map.TimeToX(blocks[i / B].MaxTime);
            if (a == b) {
                Range(i, end, a);
            } else if (aside(a, b)) {
                Sample(i);
                Sample(end - 1);
            } else {
                for (size_t k = i; k < end; ++k)
                    Sample(k);
            }
            i = end;
        }
    }

    void Plain() {
        for (size_t i = 0; i < Records.size(); ++i)
            Sample(i);
    }

    // Turns the differences into running totals. A line over columns 3 to 5 was stored as +1 at 3
    // and -1 at 6, so the total is 1 on 3, 4 and 5 and 0 from 6 on. Call it once: it moves the
    // columns out of the builder.
    std::vector<TTraceColumn> Finish() {
        int high[8] = {}, low[8] = {};
        for (size_t c = 0; c < Columns.size(); ++c) {
            for (int k = 0; k < 8; ++k) {
                high[k] += HighSpans[c][k];
                low[k] += LowSpans[c][k];
                if (high[k] > 0)
                    Columns[c].High |= static_cast<uint8_t>(1u << k);
                if (low[k] > 0)
                    Columns[c].Low |= static_cast<uint8_t>(1u << k);
            }
            Columns[c].High &= Inputs;
            Columns[c].Low &= Inputs;
        }
        return std::move(Columns);
    }

private:
    // Columns from to to (clipped to the plot) show the levels of `bits`.
    void Between(int from, int to, uint8_t bits) {
        from = std::max(from, Left);
        to = std::min(to, Right);
        // Also catches neighbouring columns: between 7 and 8 the caller asks for 8 to 7, which is
        // empty.
        if (from > to)
            return;
        const size_t a = static_cast<size_t>(from - Left), b = static_cast<size_t>(to - Left) + 1;
        for (unsigned k = 0, inputs = Inputs; inputs != 0; ++k, inputs >>= 1) {
            if (!(inputs & 1))
                continue;
            // Two entries are touched per input however many columns the line crosses, which keeps
            // long lines as cheap as short ones.
            auto& spans = bits >> k & 1 ? HighSpans : LowSpans;
            ++spans[a][k];
            --spans[b][k];
        }
    }

    const TChartMapping& Map;
    const std::vector<TFSData>& Records;
    TSampleColumns Place;
    const TChartIndex& Index;
    const TChartStats& Stats;
    const uint8_t Inputs;
    // Right is inclusive, so PlotLeft 50 and PlotWidth 100 give 101 columns. The span arrays hold
    // one entry more, for the -1 of a line that reaches Right. These two must stay declared before
    // the vectors, whose sizes are computed from them.
    const int Left, Right;
    std::vector<TTraceColumn> Columns;
    // Differences of how many level runs pass over each column, per input.
    std::vector<std::array<int32_t, 8>> HighSpans, LowSpans;
};

void DrawLabels(QPainter& canvas, const TChartMapping& map, int top, uint8_t inputs) {
    canvas.setPen(Qt::black);
    const int half = canvas.fontMetrics().height() / 2 + 1;
    int row = 0;
    for (int k = 0; k < 8; ++k) {
        if (!(inputs >> k & 1))
            continue;
        // Centres the label between the two levels. Rows count only the selected inputs, so with
        // inputs 0 and 5 chosen, DIN5 sits in the second row.
        const int y = top + row * TTraceRows::RowHeight + (TTraceRows::High + TTraceRows::Low) / 2;
        const QRect label(QPoint(1, y - half), QPoint(map.PlotLeft - 8 - 5 - 1, y + half - 1));
        canvas.drawText(label, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                        QStringLiteral("DIN%1").arg(k));
        ++row;
    }
}

} // namespace

std::vector<TTraceColumn> TraceColumns(const TChartMapping& map,
                                       const std::vector<TFSData>& records,
                                       const TChartIndex& index, const TChartStats& stats,
                                       uint8_t inputs, bool reduce) {
    // Block lookups are valid only if index and statistics cover exactly these samples. Otherwise
    // the result is blank columns, at least one even for a negative width.
    if (map.PlotWidth < 0 || records.empty() || index.Count() != records.size() ||
        stats.Count() != records.size())
        return std::vector<TTraceColumn>(static_cast<size_t>(std::max(map.PlotWidth, 0) + 1));
    TColumnBuilder builder(map, records, index, stats, inputs);
    const std::vector<size_t>& starts = index.StretchStarts();
    if (!reduce) {
        builder.Plain();
    } else if (index.Disordered() || starts.size() > static_cast<size_t>(map.PlotWidth)) {
        builder.Walk();
    } else {
        for (size_t s = 0; s < starts.size(); ++s)
            builder.Stretch(starts[s], s + 1 < starts.size() ? starts[s + 1] : records.size());
    }
    return builder.Finish();
}

void DrawTraces(QPainter& canvas, const TChartMapping& map, int top, uint8_t inputs,
                const std::vector<TTraceColumn>& columns) {
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    DrawLabels(canvas, map, top, inputs);
    int row = 0;
    for (int k = 0; k < 8; ++k) {
        if (!(inputs >> k & 1))
            continue;
        const uint8_t bit = static_cast<uint8_t>(1u << k);
        const int y = top + row++ * TTraceRows::RowHeight;
        // Horizontal runs of one level as one rectangle each.
        const auto runs = [&](uint8_t TTraceColumn::*field, int dy, int height,
                              const QColor& colour) {
            // Column 0 is painted at PlotLeft, so the columns must come from the same mapping. A
            // bit set in columns 4 to 6 gives one rectangle 3 wide.
            for (size_t c = 0; c < columns.size();) {
                if (!(columns[c].*field & bit)) {
                    ++c;
                    continue;
                }
                size_t end = c + 1;
                while (end < columns.size() && (columns[end].*field & bit))
                    ++end;
                canvas.fillRect(map.PlotLeft + static_cast<int>(c), y + dy,
                                static_cast<int>(end - c), height, colour);
                c = end;
            }
        };
        runs(&TTraceColumn::High, TTraceRows::High, 1, TraceColour);
        runs(&TTraceColumn::Low, TTraceRows::Low, 1, TraceColour);
        // The stroke includes both level lines: from 3 to 12 is 10 pixels.
        for (size_t c = 0; c < columns.size(); ++c)
            if (columns[c].Change & bit)
                canvas.fillRect(map.PlotLeft + static_cast<int>(c), y + TTraceRows::High, 1,
                                TTraceRows::Low - TTraceRows::High + 1, TraceColour);
        // The marks take pixels 0 to 1 and 14 to 15 of the 16-pixel row, clear of the levels at 3
        // and 12.
        runs(&TTraceColumn::Rising, 0, 2, RisingColour);
        runs(&TTraceColumn::Falling, TTraceRows::RowHeight - 2, 2, FallingColour);
    }
    canvas.restore();
}

void DrawTracesPlain(QPainter& canvas, const TChartMapping& map, int top, uint8_t inputs,
                     const std::vector<TFSData>& records) {
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    DrawLabels(canvas, map, top, inputs);
    // Clips sideways only, to the same PlotWidth + 1 columns that TraceColumns fills; the height
    // is merely large enough not to matter.
    canvas.setClipRect(QRect(map.PlotLeft, 0, std::max(map.PlotWidth + 1, 0), 1 << 20));
    QPen pen(TraceColour);
    pen.setWidth(1);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::SquareCap);
    TStampConverter convert;
    // Columns are the same for every input, so the time stamps are converted once rather than once
    // per row.
    std::vector<int> xs(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        xs[i] = map.TimeToX(convert(records[i].Time));
    int row = 0;
    for (int k = 0; k < 8; ++k) {
        if (!(inputs >> k & 1))
            continue;
        const int y = top + row++ * TTraceRows::RowHeight;
        const auto level = [&](size_t i) {
            return y + (records[i].DigitalIn >> k & 1 ? TTraceRows::High : TTraceRows::Low);
        };
        for (size_t i = 0; i < records.size(); ++i) {
            canvas.setPen(pen);
            if (i == 0) {
                canvas.drawPoint(xs[0], level(0));
            } else {
                // The old level is held up to the new sample's column and changes there, which is
                // the rule TColumnBuilder::Run follows as well.
                canvas.drawLine(xs[i - 1], level(i - 1), xs[i], level(i - 1));
                if (level(i) != level(i - 1))
                    canvas.drawLine(xs[i], level(i - 1), xs[i], level(i));
            }
            if (records[i].ExtRising >> k & 1)
                canvas.fillRect(xs[i], y, 1, 2, RisingColour);
            if (records[i].ExtFalling >> k & 1)
                canvas.fillRect(xs[i], y + TTraceRows::RowHeight - 2, 1, 2, FallingColour);
        }
    }
    canvas.restore();
}
