#include "recordings/ChartLine.h"

#include "recordings/SampleColumns.h"
#include "recordings/SegmentStroker.h"

#include <QImage>
#include <QLine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

class TLineDrawer {
public:
    TLineDrawer(QPainter& canvas, const TChartMapping& map, const std::vector<TFSData>& records,
                const TChartIndex& index, bool direct)
        : Stroker(canvas, direct), Map(map), Records(records), Place(map, records),
          Blocks(index.Blocks()), Groups(index.Groups()) {}
    ~TLineDrawer() {
        Run.Emit(Stroker, Map);
        Stroker.Break();
    }

    int X(size_t i) { return Place.X(i); }

    // Every segment, as the samples come.
    void Plain() {
        for (size_t i = 0; i < Records.size(); ++i) {
            const float v = Records[i].AnalogIn;
            if (std::isnan(v))
                Stroker.Break();
            else
                Stroker.Point({X(i), Map.ValueToY(v)});
        }
    }

    // The samples in stored order, for recordings whose time goes back too often for stretches
    // to pay. A group or block whose whole time range falls in one column joins that column's run
    // from its summary; only blocks that straddle columns are read sample by sample. With
    // `visibleOnly` a group or block wholly on one side of the visible columns is passed as
    // Hidden() passes samples.
    void Walk(bool visibleOnly) {
        constexpr size_t B = TChartIndex::BlockSize, G = TChartIndex::GroupSize;
        const size_t count = Records.size();
        const int left = Map.PlotLeft, right = Map.PlotLeft + Map.PlotWidth;
        const bool skip = visibleOnly && Map.PlotWidth >= 0;
        const auto aside = [&](int a, int b) {
            return skip && ((a < left && b < left) || (a > right && b > right));
        };
        for (size_t i = 0; i < count;) {
            if (i % G == 0 && i + G <= count) {
                const TChartBlock& group = Groups[i / G];
                const int a = Map.TimeToX(group.MinTime), b = Map.TimeToX(group.MaxTime);
                if (a == b && group.NaNCount == 0) {
                    Whole(group, i, G, a);
                    i += G;
                    continue;
                }
                if (aside(a, b)) {
                    Hidden(i, i + G - 1);
                    i += G;
                    continue;
                }
            }
            const size_t end = std::min(i + B, count);
            const TChartBlock& block = Blocks[i / B];
            const int a = Map.TimeToX(block.MinTime), b = Map.TimeToX(block.MaxTime);
            if (a == b && block.NaNCount == 0) {
                Whole(block, i, end - i, a);
            } else if (a == b) {
                for (size_t k = i; k < end; ++k)
                    Sample(k, a);
            } else if (aside(a, b)) {
                Hidden(i, end - 1);
            } else if (Map.PlotWidth < 0) {
                for (size_t k = i; k < end; ++k)
                    Sample(k, X(k));
            } else {
                // Fetch the whole block at once rather than miss the cache at every step of
                // the searches.
                for (size_t k = i; k < end; k += 4)
                    __builtin_prefetch(&Records[k]);
                const size_t back = i + block.FirstBack;
                const bool values = block.NaNCount == 0;
                Ordered(i, back, values);
                if (block.RestOrdered) {
                    Ordered(back, end, values);
                } else {
                    for (size_t k = back; k < end; ++k)
                        Sample(k, X(k));
                }
            }
            i = end;
        }
    }

    // A stretch [first, last) in which time never goes back, so each column's samples follow one
    // another and their ends are found by binary search.
    void Stretch(size_t first, size_t last, bool visibleOnly) {
        size_t lo = first, hi = last;
        if (visibleOnly) {
            lo = Place.FirstFrom(first, last, Map.PlotLeft);
            hi = Place.FirstFrom(lo, last, Map.PlotLeft + Map.PlotWidth + 1);
            if (lo > first)
                Hidden(first, lo - 1);
        }
        for (size_t i = lo; i < hi;)
            i = Column(i, hi, X(i));
        if (visibleOnly && hi < last)
            Hidden(hi, last - 1);
    }

private:
    void Sample(size_t i, int x) {
        const float v = Records[i].AnalogIn;
        if (std::isnan(v)) {
            Run.Emit(Stroker, Map);
            Stroker.Break();
            return;
        }
        if (Run.Open && Run.X != x)
            Run.Emit(Stroker, Map);
        Run.Add(x, v);
    }

    // `count` samples from `from`, all with a value and all in column x, summed up by `s`.
    void Whole(const TChartBlock& s, size_t from, size_t count, int x) {
        if (Run.Open && Run.X != x)
            Run.Emit(Stroker, Map);
        Run.AddRange(x, Records[from].AnalogIn, s.MinValue, s.MaxValue, count);
        Run.LastOf = &Records[from + count - 1].AnalogIn;
    }

    // Samples [first, last) of one block, in which time never goes back and columns never go
    // left, each column's end found by binary search. `values`: none of them lacks a value.
    void Ordered(size_t first, size_t last, bool values) {
        while (first < last) {
            const int x = X(first);
            const size_t end = Place.NextFrom(first + 1, last, x + 1);
            if (values) {
                float min = Records[first].AnalogIn, max = min;
                for (size_t k = first + 1; k < end; ++k) {
                    min = std::min(min, Records[k].AnalogIn);
                    max = std::max(max, Records[k].AnalogIn);
                }
                if (Run.Open && Run.X != x)
                    Run.Emit(Stroker, Map);
                Run.AddRange(x, Records[first].AnalogIn, min, max, end - first);
                Run.Last = Records[end - 1].AnalogIn;
            } else {
                for (size_t k = first; k < end; ++k)
                    Sample(k, x);
            }
            first = end;
        }
    }

    // Feeds the samples of column x from i on, up to `last` at most, and returns where the
    // column ends. In a stretch the latest time of a whole block or group is its last one, so
    // whole groups and blocks that stay in the column are taken from their summaries.
    size_t Column(size_t i, size_t last, int x) {
        constexpr size_t B = TChartIndex::BlockSize, G = TChartIndex::GroupSize;
        if (Run.Open && Run.X != x)
            Run.Emit(Stroker, Map);
        bool lastUnknown = false; // Run.Last still to be read after summaries
        const auto samples = [&](size_t from, size_t to) {
            if (from >= to)
                return;
            if (Blocks[from / B].NaNCount == 0 && (to - 1) / B == from / B) {
                // Part of a block with a value everywhere: only the extremes and the last count.
                float min = Records[from].AnalogIn, max = min;
                for (size_t k = from + 1; k < to; ++k) {
                    min = std::min(min, Records[k].AnalogIn);
                    max = std::max(max, Records[k].AnalogIn);
                }
                Run.AddRange(x, Records[from].AnalogIn, min, max, to - from);
                Run.Last = Records[to - 1].AnalogIn;
                lastUnknown = false;
                return;
            }
            if (lastUnknown) {
                Run.Last = Records[from - 1].AnalogIn;
                lastUnknown = false;
            }
            for (size_t k = from; k < to; ++k)
                Sample(k, x);
        };
        const auto summary = [&](const TChartBlock& s, size_t from, size_t count) {
            if (s.NaNCount != 0)
                return samples(from, from + count);
            Run.AddRange(x, Records[from].AnalogIn, s.MinValue, s.MaxValue, count);
            lastUnknown = true;
        };
        while (i < last) {
            // A group with gaps is passed block by block, so that only its blocks with gaps are
            // read sample by sample.
            if (i % G == 0 && i + G <= last && Groups[i / G].NaNCount == 0 &&
                Map.TimeToX(Groups[i / G].MaxTime) <= x) {
                summary(Groups[i / G], i, G);
                i += G;
                continue;
            }
            if (i % B == 0 && i + B <= last && Map.TimeToX(Blocks[i / B].MaxTime) <= x) {
                summary(Blocks[i / B], i, B);
                i += B;
                continue;
            }
            const size_t blockEnd = std::min((i / B + 1) * B, last);
            if (X(blockEnd - 1) <= x) {
                samples(i, blockEnd);
                i = blockEnd;
                continue;
            }
            // The column ends in this block: fetch all of it at once rather than miss the cache
            // at every step of the search.
            for (size_t k = i; k < blockEnd; k += 4)
                __builtin_prefetch(&Records[k]);
            const size_t end = Place.FirstFrom(i, blockEnd - 1, x + 1);
            samples(i, end);
            i = end;
            break;
        }
        if (lastUnknown)
            Run.Last = Records[i - 1].AnalogIn;
        return i;
    }

    // Samples [first, last] lie outside the visible columns, on one side. Only the segments
    // that reach into them can show: the one arriving at `first` and the one leaving `last`. The
    // segments between them, broken or not, stay on that side.
    void Hidden(size_t first, size_t last) {
        Sample(first, X(first));
        if (last != first)
            Sample(last, X(last));
    }

    TSegmentStroker Stroker;
    const TChartMapping& Map;
    const std::vector<TFSData>& Records;
    TSampleColumns Place;
    const std::vector<TChartBlock>& Blocks;
    const std::vector<TChartBlock>& Groups;
    TColumnRun Run;
};

} // namespace

void DrawDataLine(QPainter& canvas, const TChartMapping& map, const std::vector<TFSData>& records,
                  const TChartIndex& index, bool reduce, bool visibleOnly) {
    TLineDrawer line(canvas, map, records, index, reduce);
    if (!reduce) {
        line.Plain();
        return;
    }
    // A plot of negative width maps later times further left, so columns do not follow the
    // stored order even where time does. Searching more stretches than there are columns costs
    // more than walking the blocks.
    const std::vector<size_t>& starts = index.StretchStarts();
    if (index.Disordered() || map.PlotWidth < 0 ||
        starts.size() > static_cast<size_t>(map.PlotWidth)) {
        line.Walk(visibleOnly);
        return;
    }
    for (size_t s = 0; s < starts.size(); ++s)
        line.Stretch(starts[s], s + 1 < starts.size() ? starts[s + 1] : records.size(),
                     visibleOnly);
}
