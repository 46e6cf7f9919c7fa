// Opening a dataset window and painting its first screen of the table: 10,000,000 samples against
// 1,000 samples, in an MDI area as the program does. Target: at most 2x. The samples are moved
// into the window, as the download reads them straight into it. Run with
// QT_QPA_PLATFORM=offscreen. The table (TReportView) works only on the rows on screen. For
// comparison, the same model in a QTableView, which keeps one vertical-header item per row even
// for hidden rows of one fixed height. The heap each holds besides the samples is printed too.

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
    const size_t heapBefore = HeapInUse(); // the samples are already counted here
    const auto start = std::chrono::steady_clock::now();
    auto* window = new TfDataSet;
    window->setWindowTitle("DataSet #0");
    QMdiSubWindow* frame = window->ShowInMdiArea(area);
    window->Records = std::move(records);
    window->SetItemCount(static_cast<int>(window->Records.size()));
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
    double tSmall = 1e9, tMiddle = 1e9, tLarge = 1e9;
    double hSmall = 0, hLarge = 0;
    for (int round = 0; round < 5; ++round) {
        const TOpened s = Open(area, small);
        tSmall = std::min(tSmall, s.Seconds);
        hSmall = s.HeapBytes;
        tMiddle = std::min(tMiddle, Open(area, middle).Seconds);
        const TOpened l = Open(area, large);
        tLarge = std::min(tLarge, l.Seconds);
        hLarge = l.HeapBytes;
    }
    std::printf("Opening a dataset window and painting its first screen, best of 5\n");
    std::printf("  1,000 samples        %8.2f ms\n", tSmall * 1e3);
    std::printf("  1,000,000 samples    %8.2f ms   (ratio %.2f)\n", tMiddle * 1e3,
                tMiddle / tSmall);
    std::printf("  10,000,000 samples   %8.2f ms\n", tLarge * 1e3);
    std::printf("  ratio                %8.2f   (target <= 2.00) %s\n", tLarge / tSmall,
                tLarge / tSmall <= 2.0 ? "met" : "MISSED");
    std::printf("Heap held by the open window besides its samples (last round)\n");
    std::printf("  1,000 samples        %8.1f KB\n", hSmall / 1024);
    std::printf("  10,000,000 samples   %8.1f KB   (difference %.1f KB)\n", hLarge / 1024,
                (hLarge - hSmall) / 1024);

    OpenTableView(area, small);
    double vSmall = 1e9, vLarge = 1e9, vhSmall = 0, vhLarge = 0;
    for (int round = 0; round < 3; ++round) {
        const TOpened s = OpenTableView(area, small);
        vSmall = std::min(vSmall, s.Seconds);
        vhSmall = s.HeapBytes;
        const TOpened l = OpenTableView(area, large);
        vLarge = std::min(vLarge, l.Seconds);
        vhLarge = l.HeapBytes;
    }
    std::printf("For comparison: QTableView on the same model, best of 3\n");
    std::printf("  1,000 samples        %8.2f ms   %8.1f KB\n", vSmall * 1e3, vhSmall / 1024);
    std::printf("  10,000,000 samples   %8.2f ms   %8.1f KB\n", vLarge * 1e3, vhLarge / 1024);
    std::printf("  ratio                %8.2f\n", vLarge / vSmall);
    std::printf("  10,000,000 samples: dataset window %.2f ms, QTableView %.2f ms (%.1fx)\n",
                tLarge * 1e3, vLarge * 1e3, vLarge / tLarge);
    return 0;
}
