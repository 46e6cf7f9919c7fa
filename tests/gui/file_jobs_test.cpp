// The file worker in the real main window: a file opens while the instrument's line is busy, a
// window being saved stays open until the save has ended, one still receiving its samples is saved
// as it stood, and a save cancelled midway in any format or cut short by closing the program
// leaves the old file as it was.

#include "files/FileFormats.h"
#include "files/RecordingFile.h"
#include "model/RecordingFeed.h"
#include "support/GuiSim.h"

#include "app/FileWorker.h"
#include "app/MainRecordings.h"
#include "dialogs/uCatalog.h"
#include "protocol/Progress.h"
#include "recordings/WheelSelection.h"
#include "recordings/uDataSet.h"

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

QString SaveAnswer;
TFileFormat SaveFormat = TFileFormat::Csv;
bool AnswerSave(QWidget*, QString& fileName, TFileFormat& format) {
    fileName = SaveAnswer;
    format = SaveFormat;
    return true;
}

QByteArray Bytes(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool Write(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A job that holds the file worker until released or cancelled, so that the jobs behind it are
// known to wait.
struct TBlocker {
    std::shared_ptr<std::atomic<bool>> Release = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> Running = std::make_shared<std::atomic<bool>>(false);
    bool Cancelled = false;

    void Start(TFileWorker& worker) {
        worker.Start(
            [release = Release, running = Running](const TCancelToken& cancel, IProgress&) {
                running->store(true);
                while (!release->load()) {
                    cancel.ThrowIfCancelled();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            },
            [this](std::exception_ptr failure) { Cancelled = failure != nullptr; });
        QTRY_VERIFY(Running->load());
    }
};

} // namespace

class TestFileJobs : public QObject {
    Q_OBJECT

    std::unique_ptr<TVarnikOnSim> Env;
    std::unique_ptr<QTemporaryDir> Folder;
    QString Path(const QString& name) const { return Folder->filePath(name); }

    QList<QMdiSubWindow*> Children() const { return Env->Main->MdiArea->subWindowList(); }

    void Download(int row) {
        WhenModal<TfCatalog>([row](TfCatalog* form) {
            SelectRow(*form->lView, row);
            form->bOk->click();
        });
        Env->Main->actDownloadExecute();
        WaitIdle(Env->Main);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void SaveAs(const QString& name, TFileFormat format) {
        SaveAnswer = name;
        SaveFormat = format;
        Env->Main->actDataSaveAsExecute();
    }

private slots:
    void init() {
        Folder = std::make_unique<QTemporaryDir>();
        Env = std::make_unique<TVarnikOnSim>();
        QVERIFY(Env->Connected());
        Env->Main->show();
        Env->Main->ComPort.ReadTimeout = 500;
        AskSaveFileName = AnswerSave;
    }

    void cleanup() {
        CancelModalSteps();
        AskSaveFileName = AskSaveFileNameDialog;
        Env.reset();
        Folder.reset();
    }

    // The catalog waits on a silent instrument; the file is read and its window shown meanwhile.
    void aFileOpensWhileTheInstrumentsLineIsBusy() {
        {
            auto lock = Env->Lock();
            Env->Instrument().Card = {TCardRecording{{}, std::vector<TFSData>(500)}};
        }
        Download(0);
        QCOMPARE(Children().size(), 1);
        const QString file = Path("kept.vrec");
        SaveAs(file, TFileFormat::Recording);
        QVERIFY(WaitForFileJobs(*Env->Main));
        {
            auto lock = Env->Lock();
            Env->Instrument().Faults.Silent = true;
        }
        Env->Main->ComPort.ReadTimeout = 5000;
        bool openedWhileBusy = false, busySeen = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            const bool busy = Env->Main->Controller().Busy();
            if (busy && !busySeen) {
                busySeen = true;
                Env->Main->OpenRecordingFiles({file});
            }
            if (Children().size() == 2 && !openedWhileBusy)
                openedWhileBusy = busy;
        });
        poll.start(5);
        WhenModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); },
                               20000);
        Env->Main->actDownloadExecute(); // the catalog fails after the read time-out
        QVERIFY(WaitIdle(Env->Main));
        poll.stop();
        QVERIFY(busySeen);
        QVERIFY(openedWhileBusy);
        QVERIFY(WaitForFileJobs(*Env->Main));
    }

    // A close asked for while the window is being saved waits for the save, which writes the
    // whole recording.
    void aWindowBeingSavedClosesOnceTheSaveHasEnded() {
        {
            auto lock = Env->Lock();
            Env->Instrument().Card = {TCardRecording{{}, std::vector<TFSData>(20000)}};
        }
        Download(0);
        QCOMPARE(Children().size(), 1);
        const QString first = Path("first.csv"), second = Path("second.csv");
        SaveAs(first, TFileFormat::Csv);
        QVERIFY(WaitForFileJobs(*Env->Main));

        TBlocker blocker;
        blocker.Start(*Env->Main->FileWorker);
        SaveAs(second, TFileFormat::Csv);
        QPointer<QMdiSubWindow> window = Children().first();
        window->close();
        Env->Main->MdiArea->closeAllSubWindows();
        QCoreApplication::processEvents();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        blocker.Release->store(true);
        QVERIFY(WaitForFileJobs(*Env->Main));
        QTRY_VERIFY(!window);
        QVERIFY(!blocker.Cancelled);
        QVERIFY(!Bytes(first).isEmpty());
        QVERIFY(Bytes(second) == Bytes(first));
    }

    // "Přerušit" pressed while a save writes, in every format, leaves the old file and nothing
    // beside it; the window stays.
    void aSaveCancelledMidwayLeavesTheOldFile_data() {
        QTest::addColumn<int>("format");
        for (const TFileFormatInfo& info : FileFormats())
            QTest::newRow(info.Name) << int(info.Format);
    }

    void aSaveCancelledMidwayLeavesTheOldFile() {
        QFETCH(int, format);
        const QString source = Path("source.vrec");
        {
            TRecordingData large;
            large.Records.resize(3'000'000);
            TNullProgress progress;
            const TCancelToken cancel;
            SaveRecordingFile(large, source.toStdString(), progress, cancel);
        }
        Env->Main->OpenRecordingFiles({source});
        QVERIFY(WaitForFileJobs(*Env->Main));
        QCOMPARE(Children().size(), 1);
        const QString target = Path("old.data");
        QVERIFY(Write(target, "old bytes"));

        TfProgress& progress = Env->Main->FileWorker->ProgressWindow();
        bool clicked = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            if (!clicked && progress.isVisible() &&
                progress.windowTitle() == QString::fromUtf8("Ukládám soubor")) {
                clicked = true;
                QTest::mouseClick(progress.windowHandle(), Qt::LeftButton, {},
                                  progress.btnCancel->geometry().center());
            }
        });
        poll.start(1);
        SaveAs(target, static_cast<TFileFormat>(format));
        QVERIFY(WaitForFileJobs(*Env->Main));
        poll.stop();
        QVERIFY(clicked);
        QCOMPARE(Bytes(target), QByteArray("old bytes"));
        QCOMPARE(QDir(Path({})).entryList(QDir::Files), QStringList({"old.data", "source.vrec"}));
        QCOMPARE(Children().size(), 1);
        QVERIFY(!progress.isVisible());
    }

    // A window whose samples are still arriving is saved as it stood when "Uložit jako" was
    // chosen, however much arrives before the save gets to run.
    void aWindowStillReceivingIsSavedAsItStood() {
        std::vector<TFSData> all(100'300);
        for (size_t i = 0; i < all.size(); ++i) {
            all[i].Time = {0x00, 0x00, 0x12, 0x17, 0x05, 0x08, static_cast<uint8_t>(i % 100)};
            all[i].AnalogIn = static_cast<float>(i % 1000) / 100;
        }
        auto* window = new TfDataSet;
        window->setWindowTitle(QStringLiteral("DataSet #0"));
        window->ShowInMdiArea(*Env->Main->MdiArea);
        TRecordingFeed feed;
        feed.Announce(all.size());
        for (size_t i = 0; i < 300; ++i)
            feed.Take(all[i]);
        QCOMPARE(window->Collect(feed), size_t(300));

        TBlocker blocker;
        blocker.Start(*Env->Main->FileWorker);
        const QString saved = Path("saved.csv"), expected = Path("expected.csv");
        SaveAs(saved, TFileFormat::Csv);
        for (size_t i = 300; i < all.size(); ++i)
            feed.Take(all[i]);
        QCOMPARE(window->Collect(feed), size_t(100'000));
        blocker.Release->store(true);
        QVERIFY(WaitForFileJobs(*Env->Main));

        TRecordingData first;
        first.Records.assign(all.begin(), all.begin() + 300);
        TNullProgress progress;
        const TCancelToken cancel;
        SaveRecordingAs(TFileFormat::Csv, first, expected.toStdString(), progress, cancel);
        QCOMPARE(Bytes(saved).count('\n'), qsizetype(300));
        QVERIFY(Bytes(saved) == Bytes(expected));
        window->FinishCollecting();
    }

    // Closing the program during a save ends the save, keeps the old file and closes the window.
    void closingDuringASaveKeepsTheOldFile() {
        {
            auto lock = Env->Lock();
            Env->Instrument().Card = {TCardRecording{{}, std::vector<TFSData>(2000)}};
        }
        Download(0);
        const QString target = Path("old.csv");
        QVERIFY(Write(target, "old bytes"));
        TBlocker blocker;
        blocker.Start(*Env->Main->FileWorker);
        SaveAs(target, TFileFormat::Csv);
        QVERIFY(Env->Main->close());
        QVERIFY(!Env->Main->isVisible());
        QVERIFY(WaitForFileJobs(*Env->Main));
        QVERIFY(blocker.Cancelled);
        QCOMPARE(Bytes(target), QByteArray("old bytes"));
        QCOMPARE(QDir(Folder->path()).entryList(QDir::Files), QStringList{"old.csv"});
    }
};

VARNIK_GUI_TEST_MAIN(TestFileJobs)
#include "file_jobs_test.moc"
