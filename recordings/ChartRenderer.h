#pragma once
// TChartRenderer: draws the chart on a worker thread when a drawing would keep the window from
// answering: the recording is long and its time goes back too often for its stretches to help, or
// the last drawing took long. Meanwhile the page shows the previous picture with its mapping; the
// new one replaces both at once. A drawing asked for while one runs follows it.

#include "recordings/ChartGeometry.h"
#include "recordings/ChartPainter.h"

#include <QImage>
#include <QObject>
#include <QSize>

#include <optional>
#include <thread>

class TChartView;

class TChartRenderer : public QObject {
    Q_OBJECT

public:
    // Longer than this keeps the window from answering: the next drawing goes to the worker.
    static constexpr double SlowSeconds = 0.03;
    // Recordings this long that are drawn sample by sample start on the worker.
    static constexpr size_t LongRecording = 1'000'000;

    explicit TChartRenderer(TChartView& view, QObject* parent = nullptr);
    ~TChartRenderer() override;

    bool Slow(const TChartIndex& index, int plotWidth) const;
    // The view's chart at this size and zoom; with `stats` the painter's traces too.
    void Start(QSize size, const TTimeSpan* visible, const TChartStats* stats);
    bool Busy() const { return Worker.joinable(); }
    // Waits for a drawing under way, and drops one asked for after it.
    void Wait();
    // How long the last drawing took, on whichever thread.
    void Drawn(double seconds) { LastSeconds = seconds; }

signals:
    // iChart and the painter's mapping are the new drawing's.
    void Ready();

private:
    struct TRequest {
        QSize Size;
        bool Zoomed = false;
        TTimeSpan Visible;
        const TChartStats* Stats = nullptr;
    };
    void Run(const TRequest& request);
    void Finish();

    TChartView& Shown;
    std::thread Worker;
    std::optional<TRequest> Pending;
    QImage Image;
    TChartPainter Chart;
    double Seconds = 0;
    double LastSeconds = 0;
};
