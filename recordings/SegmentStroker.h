#pragma once
// The strokes of the chart's data line, pixel for pixel as the raster engine sets them: a single
// segment (TSegmentRaster), a line of segments onto the canvas or straight into its image
// (TSegmentStroker), and the points of a run of samples in one pixel column (TColumnRun).

#include "recordings/ChartGeometry.h"

#include <QImage>
#include <QLine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// A one-pixel cosmetic segment with square caps between integer points, set into a 32-bit image
// pixel by pixel exactly as the raster engine's cosmetic stroker sets it: the same rough clipping
// to a pixel beyond the device, the same 26.6 and 16.16 fixed-point steps, the caps as half a
// pixel at either end. Each segment of the data line is stroked on its own, so no state carries
// from one to the next. Written straight into the image it costs a few nanoseconds a pixel, where
// the painter spends some hundred per segment.
class TSegmentRaster {
public:
    TSegmentRaster(QImage& image, const QRect& clip, uint32_t colour)
        : Bits(reinterpret_cast<uint32_t*>(image.bits())), Stride(image.bytesPerLine() / 4),
          Clip(clip), Colour(colour), XMin(-1), XMax(image.width() - 1 + 2), YMin(-1),
          YMax(image.height() - 1 + 2) {}

    void Line(int ax, int ay, int bx, int by) {
        if (ax == bx && ay == by) {
            Pixel(ax, ay);
            return;
        }
        double x1 = ax, y1 = ay, x2 = bx, y2 = by;
        if (Clipped(x1, y1, x2, y2))
            return;
        int fx1 = static_cast<int>(x1 * 64.), fy1 = static_cast<int>(y1 * 64.);
        int fx2 = static_cast<int>(x2 * 64.), fy2 = static_cast<int>(y2 * 64.);
        const int dx = std::abs(fx2 - fx1), dy = std::abs(fy2 - fy1);
        if (dx < dy) {
            if (fy1 > fy2) {
                std::swap(fy1, fy2);
                std::swap(fx1, fx2);
            }
            const int64_t xinc = int64_t{fx2 - fx1} * (1 << 16) / (fy2 - fy1);
            int64_t x = int64_t{fx1} * (1 << 10);
            fy1 -= 32; // the caps
            x -= xinc >> 1;
            fy2 += 32;
            int y = (fy1 + 32) >> 6;
            const int ys = (fy2 + 32) >> 6;
            const int round = xinc > 0 ? 32 : 0;
            if (y == ys)
                return;
            x += ((y * (1 << 6)) + round - fy1) * xinc >> 6;
            do {
                Pixel(static_cast<int>(x >> 16), y);
                x += xinc;
            } while (++y < ys);
        } else {
            if (!dx)
                return;
            if (fx1 > fx2) {
                std::swap(fx1, fx2);
                std::swap(fy1, fy2);
            }
            const int64_t yinc = int64_t{fy2 - fy1} * (1 << 16) / (fx2 - fx1);
            int64_t y = int64_t{fy1} * (1 << 10);
            fx1 -= 32;
            y -= yinc >> 1;
            fx2 += 32;
            int x = (fx1 + 32) >> 6;
            const int xs = (fx2 + 32) >> 6;
            const int round = yinc > 0 ? 32 : 0;
            if (x == xs)
                return;
            y += ((x * (1 << 6)) + round - fx1) * yinc >> 6;
            do {
                Pixel(x, static_cast<int>(y >> 16));
                y += yinc;
            } while (++x < xs);
        }
    }

private:
    void Pixel(int x, int y) {
        if (x < Clip.left() || x > Clip.right() || y < Clip.top() || y > Clip.bottom())
            return;
        Bits[y * Stride + x] = Colour;
    }

    // True when nothing of the segment is left; else cuts it to a pixel beyond the device.
    bool Clipped(double& x1, double& y1, double& x2, double& y2) const {
        if (x1 < XMin) {
            if (x2 <= XMin)
                return true;
            y1 += (y2 - y1) / (x2 - x1) * (XMin - x1);
            x1 = XMin;
        } else if (x1 > XMax) {
            if (x2 >= XMax)
                return true;
            y1 += (y2 - y1) / (x2 - x1) * (XMax - x1);
            x1 = XMax;
        }
        if (x2 < XMin) {
            y2 += (y2 - y1) / (x2 - x1) * (XMin - x2);
            x2 = XMin;
        } else if (x2 > XMax) {
            y2 += (y2 - y1) / (x2 - x1) * (XMax - x2);
            x2 = XMax;
        }
        if (y1 < YMin) {
            if (y2 <= YMin)
                return true;
            x1 += (x2 - x1) / (y2 - y1) * (YMin - y1);
            y1 = YMin;
        } else if (y1 > YMax) {
            if (y2 >= YMax)
                return true;
            x1 += (x2 - x1) / (y2 - y1) * (YMax - y1);
            y1 = YMax;
        }
        if (y2 < YMin) {
            x2 += (x2 - x1) / (y2 - y1) * (YMin - y2);
            y2 = YMin;
        } else if (y2 > YMax) {
            x2 += (x2 - x1) / (y2 - y1) * (YMax - y2);
            y2 = YMax;
        }
        return false;
    }

    uint32_t* Bits;
    qsizetype Stride;
    QRect Clip;
    uint32_t Colour;
    double XMin, XMax, YMin, YMax;
};

// The data line goes out as separate one-pixel segments with both end pixels included. The
// raster engine strokes each such segment from its two end points alone (a polyline would carry
// drop-out corrections from one segment to the next), so the pixels of the line are the union of
// the pixels of its segments, and a column's run of vertical segments can be replaced by the one
// span of pixels they cover. Spans are filled as rectangles, far cheaper than stroked pixel by
// pixel.
class TSegmentStroker {
public:
    // With `direct` the segments too are set straight into an image that allows it.
    TSegmentStroker(QPainter& canvas, bool direct)
        : Canvas(canvas), Colour(canvas.pen().color()), Direct(direct) {
        Lines.reserve(Batch);
        Spans.reserve(Batch);
        FindImage();
    }
    ~TSegmentStroker() { Flush(); }

    void Point(QPoint point) {
        Joined = false;
        if (Points > 0) {
            Lines.emplace_back(Last, point);
            Joined = AfterSpan;
        }
        AfterSpan = false;
        if (Lines.size() == Batch) {
            Flush();
            Joined = false;
        }
        Last = point;
        ++Points;
    }

    // The pixels from (x, top) to (x, bottom), as the vertical segments between points of this
    // piece of line that cover them; the line goes on from `last`, a point within them.
    void Span(int x, int top, int bottom, QPoint last) {
        // A segment from the previous column's span into this one, on either side, stays within
        // the rows and the two columns of its end points; where both spans cover those rows it
        // adds no pixel. In a dense recording that is nearly every such segment.
        if (Joined && !Lines.empty()) {
            const QLine& line = Lines.back();
            const int low = std::min(line.y1(), line.y2()), high = std::max(line.y1(), line.y2());
            if (line.x2() == x && line.x1() == PreviousX && std::abs(x - PreviousX) <= 1 &&
                PreviousTop <= low && high <= PreviousBottom && top <= low && high <= bottom)
                Lines.pop_back();
        }
        Joined = false;
        // Where time goes back the line crosses between two columns again and again: a span
        // that meets one of the last few in its column is written as part of it, once. Written
        // straight into the image, pixels of one colour are the same in whatever order.
        bool merged = false;
        for (size_t k = Spans.size(); Image && k > 0 && k + 4 > Spans.size() && !merged; --k) {
            QRect& span = Spans[k - 1];
            if (span.left() == x && span.top() <= bottom + 1 && top <= span.bottom() + 1) {
                span.setTop(std::min(span.top(), top));
                span.setBottom(std::max(span.bottom(), bottom));
                merged = true;
            }
        }
        if (!merged) {
            Spans.emplace_back(x, top, 1, bottom - top + 1);
            if (Spans.size() == Batch)
                Flush();
        }
        PreviousX = x;
        PreviousTop = top;
        PreviousBottom = bottom;
        AfterSpan = true;
        Last = last;
        ++Points;
    }

    // Ends the current piece of line; a piece of one point shows as a dot.
    void Break() {
        if (Points == 1) {
            Flush();
            Canvas.drawPoint(Last);
        }
        Points = 0;
        AfterSpan = Joined = false;
    }

    void Flush() {
        if (!Lines.empty() && Image && Direct) {
            TSegmentRaster raster(*Image, Clip, Colour.rgba());
            for (const QLine& line : Lines)
                raster.Line(line.x1(), line.y1(), line.x2(), line.y2());
        } else if (!Lines.empty()) {
            Canvas.drawLines(Lines.data(), static_cast<int>(Lines.size()));
        }
        Lines.clear();
        if (Image) {
            uchar* const bits = Image->bits();
            const qsizetype stride = Image->bytesPerLine();
            const uint32_t pixel = Colour.rgba();
            for (const QRect& span : Spans) {
                if (span.left() < Clip.left() || span.left() > Clip.right())
                    continue;
                const int bottom = std::min(span.bottom(), Clip.bottom());
                for (int y = std::max(span.top(), Clip.top()); y <= bottom; ++y)
                    reinterpret_cast<uint32_t*>(bits + y * stride)[span.left()] = pixel;
            }
        } else {
            for (const QRect& span : Spans)
                Canvas.fillRect(span, Colour);
        }
        Spans.clear();
    }

private:
    // An opaque one-pixel-wide rectangle on a 32-bit image, with no transformation and at most one
    // clipping rectangle, only sets its pixels to the pen's colour. There the spans are written
    // straight into the image, which is several times faster than filling them through the
    // painter; anything else goes through the painter.
    void FindImage() {
        QPaintDevice* device = Canvas.device();
        if (!device || device->devType() != QInternal::Image || Colour.alpha() != 255 ||
            !Canvas.deviceTransform().isIdentity() || Canvas.opacity() != 1.0 ||
            Canvas.compositionMode() != QPainter::CompositionMode_SourceOver)
            return;
        auto* image = static_cast<QImage*>(device);
        const QImage::Format format = image->format();
        if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
            format != QImage::Format_ARGB32_Premultiplied)
            return;
        Clip = image->rect();
        if (Canvas.hasClipping()) {
            const QRegion region = Canvas.clipRegion();
            if (region.rectCount() != 1)
                return;
            Clip &= *region.begin();
        }
        Image = image;
    }

    static constexpr size_t Batch = 4096;
    QPainter& Canvas;
    QColor Colour;
    bool Direct;
    QImage* Image = nullptr; // written directly, within Clip
    QRect Clip;
    std::vector<QLine> Lines;
    std::vector<QRect> Spans;
    QPoint Last;
    size_t Points = 0;
    // The last span, while the line goes on from it, and whether the last segment left it.
    int PreviousX = 0, PreviousTop = 0, PreviousBottom = 0;
    bool AfterSpan = false, Joined = false;
};

// Consecutive samples with a value in one pixel column. Only the first, the last, the lowest and
// the highest of them shape the picture: the vertical segments between them cover exactly the
// span from the lowest to the highest, in whatever order they come. Values are kept rather than
// pixels, since ValueToY never rises with the value.
struct TColumnRun {
    bool Open = false;
    int X = 0;
    float First = 0, Min = 0, Max = 0, Last = 0;
    // Where Last is, while not read yet: a run of many blocks needs only its very last value.
    const float* LastOf = nullptr;
    size_t Count = 0;

    void Add(int x, float value) {
        LastOf = nullptr;
        if (!Open) {
            Open = true;
            X = x;
            First = Min = Max = Last = value;
            Count = 1;
            return;
        }
        Min = std::min(Min, value);
        Max = std::max(Max, value);
        Last = value;
        ++Count;
    }
    // A stretch of samples, all with a value, of which the first, the lowest and the highest are
    // known; the caller sets Last once it knows it.
    void AddRange(int x, const float& first, float min, float max, size_t count) {
        if (Open && X == x)
            ++Count;
        else
            Add(x, first);
        Min = std::min(Min, min);
        Max = std::max(Max, max);
        Count += count - 1;
        LastOf = nullptr;
    }
    void Emit(TSegmentStroker& stroker, const TChartMapping& map) {
        if (!Open)
            return;
        Open = false;
        if (LastOf)
            Last = *LastOf;
        LastOf = nullptr;
        const QPoint first(X, map.ValueToY(First));
        stroker.Point(first);
        if (Count == 1)
            return;
        // A plot of negative height turns the value axis over: take the extremes either way.
        const int high = map.ValueToY(Max), low = map.ValueToY(Min);
        const int top = std::min(high, low), bottom = std::max(high, low);
        if (top == bottom) // all in one pixel: the zero-length segment that stroking them gives
            stroker.Point(first);
        else
            stroker.Span(X, top, bottom, QPoint(X, map.ValueToY(Last)));
    }
};
