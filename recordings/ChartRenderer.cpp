/*
 * Draws the chart on a worker thread and hands the picture to the view. Start runs a request or
 * parks it while another is under way. Run prepares the shared data on the calling thread, and
 * Finish, queued back to this object's thread, publishes picture and mapping together and then
 * starts the parked request.
 */
#include "recordings/ChartRenderer.h"

#include "recordings/ChartView.h"

#include <QPainter>

#include <chrono>

TChartRenderer::TChartRenderer(TChartView& view, QObject* parent) : QObject(parent), Shown(view) {}

TChartRenderer::~TChartRenderer() {
    // Destroying a joinable std::thread would terminate the program.
    Wait();
}

bool TChartRenderer::Slow(const TChartIndex& index, int plotWidth) const {
    if (LastSeconds > SlowSeconds)
        return true;
    const bool sampleBySample =
        index.Disordered() ||
        index.StretchStarts().size() > static_cast<size_t>(std::max(plotWidth, 0));
    return sampleBySample && index.Count() >= LongRecording;
}

void TChartRenderer::Start(QSize size, const TTimeSpan* visible, const TChartStats* stats) {
    TRequest request{size, visible != nullptr, visible ? *visible : TTimeSpan{}, stats};
    if (Busy()) {
        // One slot: a newer request replaces the one waiting.
        Pending = request;
        return;
    }
    Run(request);
}

void TChartRenderer::Run(const TRequest& request) {
    const TChartIndex* index = &Shown.ChartIndex(); // built here, never on the worker
    if (request.Stats)
        Shown.ChartStats();
    // The worker paints with this copy, so the view keeps the mapping of the picture it still
    // shows.
    Chart = Shown.Chart;
    Shown.ApplyValueZoom(Chart);
    Worker = std::thread([this, request, index] {
        const auto start = std::chrono::steady_clock::now();
        QImage image(request.Size, QImage::Format_RGB32);
        {
            // The inner scope ends the painter before its image is moved away.
            QPainter canvas(&image);
            try {
                Chart.Draw(canvas, request.Size.width(), request.Size.height(), Shown.Records(),
                           *index, request.Zoomed ? &request.Visible : nullptr, request.Stats);
            } catch (...) {
                image = QImage(); // the stamps were checked when the index was built
            }
        }
        // Image and Seconds need no lock: Finish reads them after join().
        Image = std::move(image);
        Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        QMetaObject::invokeMethod(
            this, [this] { Finish(); }, Qt::QueuedConnection);
    });
}

void TChartRenderer::Finish() {
    if (!Worker.joinable())
        return; // waited for already
    Worker.join();
    LastSeconds = Seconds;
    if (!Image.isNull()) {
        Shown.iChart = std::move(Image);
        // The mapping that goes with the picture; the traces stay as the operator set them.
        static_cast<TChartMapping&>(Shown.Chart) = Chart.Mapping();
        Shown.Chart.AxisShift = Chart.AxisShift;
        emit Ready();
    }
    if (Pending) {
        const TRequest next = *Pending;
        Pending.reset();
        Run(next);
    }
}

void TChartRenderer::Wait() {
    Pending.reset();
    if (Worker.joinable())
        Worker.join();
}
