// Opening a dataset window and painting its first screen of the table: 10,000,000 samples against
// 1,000 samples, in an MDI area as the program does. Target: at most 2x. The samples are moved
// into the window, as the download reads them straight into it. Run with
// QT_QPA_PLATFORM=offscreen. Qt 6.4's QHeaderView keeps one item per row, also for rows of one
// fixed height, so the cost grows with the row count: about 10 ns a row.

#include "recordings/uDataSet.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// From creating the window to its first painted screen.
double Open(QMdiArea& area, std::vector<TFSData> records) {
    const auto start = std::chrono::steady_clock::now();
    auto* window = new TfDataSet;
    window->setWindowTitle("DataSet #0");
    QMdiSubWindow* frame = window->ShowInMdiArea(area);
    window->Records = std::move(records);
    window->SetItemCount(static_cast<int>(window->Records.size()));
    const QPixmap screen = area.grab(); // paints everything that shows
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (screen.isNull())
        std::printf("nothing painted\n");
    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return seconds;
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
    for (int round = 0; round < 5; ++round) {
        tSmall = std::min(tSmall, Open(area, small));
        tMiddle = std::min(tMiddle, Open(area, middle));
        tLarge = std::min(tLarge, Open(area, large));
    }
    std::printf("Opening a dataset window and painting its first screen, best of 5\n");
    std::printf("  1,000 samples        %8.2f ms\n", tSmall * 1e3);
    std::printf("  1,000,000 samples    %8.2f ms   (ratio %.2f)\n", tMiddle * 1e3,
                tMiddle / tSmall);
    std::printf("  10,000,000 samples   %8.2f ms\n", tLarge * 1e3);
    std::printf("  ratio                %8.2f   (target <= 2.00) %s\n", tLarge / tSmall,
                tLarge / tSmall <= 2.0 ? "met" : "MISSED");
    return 0;
}
