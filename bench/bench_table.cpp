// Opening a dataset window and painting its first screen of the table: 10,000,000 samples against
// 1,000 samples, in an MDI area as the program does, in interleaved rounds. Target: at most
// 1.25x, the same time within the noise. The samples are moved
// into the window, as the download reads them straight into it. Run with
// QT_QPA_PLATFORM=offscreen. The table (TReportView) works only on the rows on screen. For
// comparison, the same model in a QTableView, which keeps one vertical-header item per row even
// for hidden rows of one fixed height. The heap each holds besides the samples is printed too.

#include "BenchSupport.h"

#include "recordings/DataSetModel.h"
#include "recordings/uDataSet.h"

#include <QApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

std::vector<TFSData> Recording(size_t count) {
    std::vector<TFSData> records(count);
    for (size_t i = 0; i < count; ++i) {
        records[i].TriggerSource = 0x02;
        records[i].Time = {0x00, 0x30, 0x12, 0x17, 0x05, 0x08, static_cast<uint8_t>(i % 100)};
        records[i].AnalogIn = static_cast<float>(i % 1000) * 0.01f;
    }
    return records;
}

// Large blocks are mapped on their own and counted apart.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct TOpened {
    double Seconds;
    double HeapBytes; // held by the open window, its samples not counted
};

// From creating the window to its first painted screen.
TOpened Open(QMdiArea& area, std::vector<TFSData> records) {
    // Built as a file reader or a download builds it, before the window takes it.
    TRecording recording = BuildRecording(std::move(records));
    const size_t heapBefore = HeapInUse(); // the samples are already counted here
    const auto start = std::chrono::steady_clock::now();
    auto* window = new TfDataSet;
    window->setWindowTitle("DataSet #0");
    QMdiSubWindow* frame = window->ShowInMdiArea(area);
    window->SetRecording(std::move(recording));
    const QPixmap screen = area.grab(); // paints everything that shows
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double heap = static_cast<double>(HeapInUse()) - static_cast<double>(heapBefore);
    if (screen.isNull())
        std::printf("nothing painted\n");
    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return {seconds, heap};
}

// The same steps with the table as a QTableView set up as the dataset window's used to be.
TOpened OpenTableView(QMdiArea& area, std::vector<TFSData> records) {
    const size_t heapBefore = HeapInUse();
    const auto start = std::chrono::steady_clock::now();
    auto* view = new QTableView;
    auto* model = new TDataSetModel(records, view);
    view->setModel(model);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->verticalHeader()->hide();
    QMdiSubWindow* frame = area.addSubWindow(view);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->showMaximized();
    model->SetItemCount(static_cast<int>(records.size()));
    const QPixmap screen = area.grab();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double heap = static_cast<double>(HeapInUse()) - static_cast<double>(heapBefore);
    if (screen.isNull())
        std::printf("nothing painted\n");
    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return {seconds, heap};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QMdiArea area;
    area.resize(1280, 800);
    area.show();

    const std::vector<TFSData> small = Recording(1'000);
    const std::vector<TFSData> middle = Recording(1'000'000);
    const std::vector<TFSData> large = Recording(10'000'000);
    Open(area, small); // warm-up: fonts, styles, the first window of its kind
    constexpr int Rounds = 9;
    double hSmall = 0, hLarge = 0;
    const auto seconds = bench::Interleave(Rounds, {[&] { return Open(area, small).Seconds; },
                                                    [&] { return Open(area, middle).Seconds; },
                                                    [&] {
                                                        const TOpened l = Open(area, large);
                                                        hLarge = l.HeapBytes;
                                                        return l.Seconds;
                                                    }});
    hSmall = Open(area, small).HeapBytes;
    bench::Info("table first screen, 1,000 samples", bench::Stats(bench::Milliseconds(seconds[0])),
                "%.2f", "ms");
    bench::Info("table first screen, 10,000,000 samples",
                bench::Stats(bench::Milliseconds(seconds[2])), "%.2f", "ms");
    const auto middleRatio = bench::Stats(bench::Ratios(seconds[1], seconds[0]));
    const auto largeRatio = bench::Stats(bench::Ratios(seconds[2], seconds[0]));
    bench::Row("table first screen, 1 M / 1 k samples", middleRatio, "%.2f", "x", "<= 1.25",
               middleRatio.Median <= 1.25);
    bench::Row("table first screen, 10 M / 1 k samples", largeRatio, "%.2f", "x", "<= 1.25",
               largeRatio.Median <= 1.25);
    const double extra = (hLarge - hSmall) / 1024;
    char value[64];
    std::snprintf(value, sizeof value, "%.1f KB", extra);
    bench::Row("table heap besides the samples, 10 M minus 1 k", value, "<= 64 KB", extra <= 64);

    // For comparison: the same model in a QTableView.
    OpenTableView(area, small);
    double vhLarge = 0;
    const auto view = bench::Interleave(5, {[&] { return OpenTableView(area, small).Seconds; },
                                            [&] {
                                                const TOpened l = OpenTableView(area, large);
                                                vhLarge = l.HeapBytes;
                                                return l.Seconds;
                                            }});
    bench::Info("for comparison: QTableView first screen, 10 M samples",
                bench::Stats(bench::Milliseconds(view[1])), "%.2f", "ms");
    bench::Info("for comparison: QTableView, 10 M / 1 k samples",
                bench::Stats(bench::Ratios(view[1], view[0])), "%.2f", "x");
    std::printf("QTableView heap besides the samples at 10 M: %.1f KB\n", vhLarge / 1024);
    return 0;
}
