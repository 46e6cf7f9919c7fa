// The program's file worker: the GUI thread's longest stall while "Otevřít" reads a 10 M-sample
// CSV and while "Uložit jako" writes 10 M samples as XLSX, with how long each took, in
// interleaved rounds. Run on QT_QPA_PLATFORM=offscreen. Usage: bench_file_jobs [SAMPLES] [ROUNDS]

#include "BenchRecording.h"
#include "BenchStall.h"
#include "BenchSupport.h"
#include "files/FileFormats.h"

#include "app/Application.h"
#include "app/FileWorker.h"
#include "app/uMain.h"
#include "app/uProgress.h"
#include "protocol/Progress.h"
#include "recordings/uDataSet.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the event loop, probed, until the worker has nothing left; the stall in ms and the time
// taken in s.
std::pair<double, double> Watch(TfVarnik& main) {
    bench::TStallProbe probe;
    QElapsedTimer clock;
    clock.start();
    probe.Begin();
    // Whatever is to be timed must be handed to the worker before this call: with an idle worker
    // the loop body never runs and the result is a stall and a time near zero.
    while (main.FileWorker->Busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double stall = probe.End();
    return {stall, clock.nsecsElapsed() / 1e9};
}

} // namespace

int main(int argc, char** argv) {
    // The platform plugin is chosen when the application object is constructed, so this has to
    // come before it; a value from the environment is overwritten.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale::c());
    TApplication app(argc, argv);
    // Qt's application constructor takes over the environment's locale on Unix, so the numeric
    // part is put back after it; otherwise a decimal comma could enter the printf texts.
    std::setlocale(LC_NUMERIC, "C");
    const size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;

    QTemporaryDir folder;
    const QString csv = folder.filePath("source.csv"), xlsx = folder.filePath("saved.xlsx");
    {
        // The inner block frees the source samples once the CSV is written, so they take up no
        // memory during the timed rounds.
        TRecordingData recording;
        recording.Records = bench::RampRecording(count).Samples;
        for (size_t i = 0; i < count; ++i)
            recording.Records[i].Time = bench::StampAt(i);
        TNullProgress progress;
        const TCancelToken cancel;
        SaveRecordingAs(TFileFormat::Csv, recording, csv.toStdString(), progress, cancel);
    }

    auto main = std::make_unique<TfVarnik>(folder.filePath("varnik.ini"));
    TfProgress progress;
    main->show();
    std::vector<double> openStalls, openTimes, saveStalls, saveTimes;
    for (int round = 0; round < rounds; ++round) {
        main->OpenRecordingFiles({csv});
        const auto [openStall, openTime] = Watch(*main);
        QMdiSubWindow* child = main->MdiArea->currentSubWindow();
        auto* dataSet = child ? qobject_cast<TfDataSet*>(child->widget()) : nullptr;
        // A missing window or a short read ends the run here, so its times never reach the
        // statistics.
        if (!dataSet || dataSet->Records().size() != count) {
            std::fprintf(stderr, "the CSV did not open whole\n");
            return 1;
        }
        main->SaveDataSetAs(*dataSet, xlsx, TFileFormat::Xlsx);
        const auto [saveStall, saveTime] = Watch(*main);
        if (!QFileInfo(xlsx).size()) {
            std::fprintf(stderr, "the workbook was not written\n");
            return 1;
        }
        openStalls.push_back(openStall);
        openTimes.push_back(openTime);
        saveStalls.push_back(saveStall);
        saveTimes.push_back(saveTime);
        child->close();
        // Deferred deletions wait for a running event loop, which this function never enters, so
        // they are delivered by hand; otherwise closed windows and their samples could pile up
        // from round to round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Whole millions, rounded down: 10,000,000 gives "10 M" and 2,500,000 gives "2 M".
    const std::string n = std::to_string(count / 1'000'000) + " M";
    std::printf("| figure | median (range) | target | met |\n|---|---|---|---|\n");
    // Each entry is already the longest stall of its round, so the target is judged on the median
    // of those maxima.
    const bench::TStats open = bench::Stats(openStalls), save = bench::Stats(saveStalls);
    bench::Row("GUI thread's longest stall while opening a " + n + " CSV", open, "%.1f", "ms",
               "<= 50 ms", open.Median <= 50);
    bench::Row("GUI thread's longest stall while saving " + n + " as XLSX", save, "%.1f", "ms",
               "<= 50 ms", save.Median <= 50);
    bench::Info("opening the " + n + " CSV, to the window shown", bench::Stats(openTimes), "%.2f",
                "s");
    bench::Info("saving " + n + " as XLSX", bench::Stats(saveTimes), "%.2f", "s");
    // The main window is destroyed while the application object and the folder with its ini file
    // still exist.
    main.reset();
    return 0;
}
