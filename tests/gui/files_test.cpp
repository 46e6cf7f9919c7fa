// Recording files in the real main window against the simulator: a download kept as a recording
// file and opened again gives the direct download's CSV byte for byte, a CSV opens back to the
// same bytes, every format of "Uložit jako" writes what the files library writes, damaged files
// and foreign CSV lines are refused with their reason and open no window, dropped files open, and
// the files named on the command line are taken as absolute paths.

#include "files/FileFormats.h"
#include "files/RecordingFile.h"
#include "support/GuiSim.h"

#include "app/MainFiles.h"
#include "app/MainRecordings.h"
#include "app/uProgress.h"
#include "dialogs/uCatalog.h"
#include "platform/CancelToken.h"
#include "protocol/Progress.h"
#include "recordings/ChartView.h"
#include "recordings/DataSetModel.h"
#include "recordings/WheelSelection.h"
#include "recordings/uDataSet.h"
#include "simulator/DemoCard.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {
// The writers' progress and cancel, where nothing watches or cancels.
TNullProgress NoProgress;
const TCancelToken NoCancel;
} // namespace

namespace {

// The program asks for a save name through AskSaveFileName; AnswerSave takes its place and has no
// parameters for a test's choice, so the answer is left in these two variables just before the
// action runs.
QString SaveAnswer;
TFileFormat SaveFormat = TFileFormat::Csv;
bool AnswerSave(QWidget*, QString& fileName, TFileFormat& format) {
    fileName = SaveAnswer;
    format = SaveFormat;
    return true;
}

QStringList OpenAnswer;
// Returns false for an empty list, so a test has to fill OpenAnswer before it triggers the open
// action.
bool AnswerOpen(QWidget*, const QString&, QStringList& names) {
    names = OpenAnswer;
    return !names.isEmpty();
}

// An unreadable file gives a marker text instead of an empty array, so a file that was never
// written is not mistaken for an empty one.
QByteArray Bytes(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

} // namespace

// Each test gets a new simulator and main window from init, with the file dialogs replaced by
// prepared answers. The helpers drive the window's own actions and return once its work has ended,
// so a test can read files and count windows right after them.
class TestFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<TVarnikOnSim> Env;
    // Lives as long as the test object, not one test: files of earlier tests stay, and names such
    // as kept.vrec are written over again. Names meant to be absent, none.vrec and missing.vrec,
    // must not be written by any test.
    QTemporaryDir Files;

    QList<QMdiSubWindow*> Children() const { return Env->Main->MdiArea->subWindowList(); }
    // Null when no child window is current or when the current one holds something other than a
    // recording.
    TfDataSet* Current() const {
        QMdiSubWindow* child = Env->Main->MdiArea->currentSubWindow();
        return child ? qobject_cast<TfDataSet*>(child->widget()) : nullptr;
    }

    // Downloads the given catalog row. The catalog is modal and holds up actDownloadExecute until
    // it is answered, so the step that answers it has to be set up first.
    void Download(int row) {
        WhenModal<TfCatalog>([row](TfCatalog* form) {
            SelectRow(*form->lView, row);
            form->bOk->click();
        });
        Env->Main->actDownloadExecute();
        QVERIFY(WaitIdle(Env->Main));
        // Objects released with deleteLater are destroyed here, not at some later turn of the
        // event loop in the middle of the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The action only hands the save to the file worker; the wait makes the finished file readable
    // when this returns.
    void SaveAs(const QString& name, TFileFormat format) {
        SaveAnswer = name;
        SaveFormat = format;
        Env->Main->actDataSaveAsExecute();
        QVERIFY(WaitForFileJobs(*Env->Main));
    }

    void Open(const QString& name) {
        OpenAnswer = {name};
        Env->Main->actFileOpenExecute();
        QVERIFY(WaitForFileJobs(*Env->Main));
    }

    // Opens a file that must be refused; what the box said.
    QString Refused(const QString& name) {
        // Stays empty if no message box appears, so the caller's comparison with the expected
        // reason fails.
        QString text;
        WhenModal<QMessageBox>([&text](QMessageBox* box) {
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        // Compares counts before and after because the window of an earlier download may already
        // be open. The text returned for a new window matches none of the expected messages.
        const int before = Children().size();
        Open(name);
        if (Children().size() != before)
            return "a window opened";
        return text;
    }

private slots:
    // The short read time-out keeps a missing answer from holding a test for long. The lock is
    // taken last and held until init returns, because the instrument's card is replaced under it.
    void init() {
        Env = std::make_unique<TVarnikOnSim>();
        QVERIFY(Env->Connected());
        Env->Main->show();
        Env->Main->ComPort.ReadTimeout = 500;
        AskSaveFileName = AnswerSave;
        AskOpenFileNames = AnswerOpen;
        auto lock = Env->Lock();
        Env->Instrument().Card = BuildDemoCard();
    }

    // Runs after failed tests too: modal steps not used up must not answer a box of the next test,
    // and the real dialogs are put back before the window goes.
    void cleanup() {
        CancelModalSteps();
        AskSaveFileName = AskSaveFileNameDialog;
        AskOpenFileNames = AskOpenFileNamesDialog;
        Env.reset();
    }

    // Compares two routes to a CSV: straight from the download, and through a recording file that
    // is read back.
    void aRecordingFileOpensToTheDownloadsOwnCsv() {
        Download(1); // 120,000 samples across midnight
        const QString direct = Files.filePath("direct.csv"), kept = Files.filePath("kept.vrec");
        SaveAs(direct, TFileFormat::Csv);
        SaveAs(kept, TFileFormat::Recording);
        Open(kept);
        QCOMPARE(Children().size(), 2);
        TfDataSet* opened = Current();
        QVERIFY(opened);
        // The title names the file, while Source() below still carries the catalog row and caption
        // of the original download.
        QCOMPARE(opened->windowTitle(), QString("kept.vrec (2025.06.30 23:50:00.00)"));
        QCOMPARE(opened->Source().CatalogIndex, 1);
        QCOMPARE(opened->Source().Caption, std::string("DataSet #1 (2025.06.30 23:50:00.00)"));
        QCOMPARE(opened->Source().Program, std::string("Varnik 1.0.0"));
        QCOMPARE(opened->Model()->rowCount(), 120000);
        QVERIFY(
            opened->View().ChartIndexReady()); // built while the file was read, as a download does
        const QString again = Files.filePath("again.csv");
        // The window just opened is the current one, so this saves the samples read from the file,
        // not those of the download.
        SaveAs(again, TFileFormat::Csv);
        QVERIFY(Bytes(again) == Bytes(direct));
        // Saved once more as a recording file, it keeps where it came from.
        const QString twice = Files.filePath("twice.vrec");
        SaveAs(twice, TFileFormat::Recording);
        // Equal bytes demand that nothing about the save itself, such as its time or file name,
        // goes into the recording file.
        QVERIFY(Bytes(twice) == Bytes(kept));
    }

    void aCsvOpensBackToTheSameBytes() {
        Download(0);
        const QString first = Files.filePath("first.csv"), second = Files.filePath("second.csv");
        SaveAs(first, TFileFormat::Csv);
        Open(first);
        // "first.csv " is ten characters with its space. The check shows that the opened file is
        // current, so the next save comes from it and not from the download.
        QCOMPARE(Current()->windowTitle().left(10), QString("first.csv "));
        SaveAs(second, TFileFormat::Csv);
        // Two empty files would compare equal too, so emptiness is ruled out first.
        QVERIFY(!Bytes(first).isEmpty());
        QVERIFY(Bytes(second) == Bytes(first));
    }

    // Each format of the dialog writes what the files library (and so varnik-cli) writes.
    void everyFormatWritesWhatTheLibraryWrites() {
        Download(0);
        const QString kept = Files.filePath("kept.vrec");
        SaveAs(kept, TFileFormat::Recording);
        TRecordingData recording;
        TNullProgress progress;
        TCancelToken cancel;
        // The library gets its samples from the file the window has just written, so both writers
        // start from the same recording.
        ReadRecordingFile(kept.toStdString(), progress, cancel, recording);
        for (const TFileFormatInfo& format : FileFormats()) {
            const QString gui = Files.filePath(QString("gui.") + format.Extension);
            const QString library = Files.filePath(QString("library.") + format.Extension);
            SaveAs(gui, format.Format);
            SaveRecordingAs(format.Format, recording, library.toStdString(), NoProgress, NoCancel);
            QVERIFY2(Bytes(gui) == Bytes(library), format.Name);
        }
    }

    void damagedFilesAreRefusedWithTheirReasonAndOpenNothing() {
        Download(0);
        const QString kept = Files.filePath("kept.vrec");
        SaveAs(kept, TFileFormat::Recording);
        QByteArray bytes = Bytes(kept);
        // The QFile is closed when the lambda ends, so the content is on disk before Refused opens
        // the returned path.
        auto write = [this](const char* name, const QByteArray& content) {
            QFile file(Files.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write(content);
            return Files.filePath(name);
        };
        QByteArray flipped = bytes;
        // Flips a single bit and keeps the length: a byte 0x00 becomes 0x04. Only the checksum can
        // tell, unlike the shortened file below.
        flipped[flipped.size() - 100] = static_cast<char>(flipped[flipped.size() - 100] ^ 4);
        QCOMPARE(Refused(write("flipped.vrec", flipped)),
                 QString::fromUtf8("Nelze otevřít soubor flipped.vrec\nKontrolní součet "
                                   "nesouhlasí: soubor byl po uložení změněn nebo poškozen"));
        QVERIFY(Refused(write("cut.vrec", bytes.left(bytes.size() - 40)))
                    .startsWith(QString::fromUtf8("Nelze otevřít soubor cut.vrec\nSoubor je "
                                                  "zkrácen")));
        QByteArray later = bytes;
        // The reader takes the format version from this byte, which is why the message names
        // version 9.
        later[8] = 9;
        QVERIFY(Refused(write("later.vrec", later))
                    .startsWith(QString::fromUtf8("Nelze otevřít soubor later.vrec\nSoubor má "
                                                  "verzi formátu 9")));
        QCOMPARE(Refused(write("bad.csv", "2008.12.31 23:59:58.07;2;0;0;5;1.234\r\n"
                                          "2008.12.31 23:59:58.07;2;0;0;5;1,234\r\n")),
                 QString::fromUtf8("Nelze otevřít soubor bad.csv\nŘádek 2 není řádek CSV "
                                   "programu Varnik"));
        QVERIFY(Refused(Files.filePath("none.vrec")).startsWith("Nelze"));
        // Only the window of the download is left after all five refusals.
        QCOMPARE(Children().size(), 1);
    }

    void droppedFilesOpen() {
        Download(0);
        const QString kept = Files.filePath("kept.vrec"), csv = Files.filePath("kept.csv");
        SaveAs(kept, TFileFormat::Recording);
        SaveAs(csv, TFileFormat::Csv);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(kept), QUrl::fromLocalFile(csv)});
        // No real drag takes place, so both events are sent by hand: the window first has to
        // accept the enter event, then gets the drop with the same data.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(Env->Main, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Env->Main, &drop);
        // The files are read after the drop event has returned, so the count is awaited: one
        // download and two dropped files make three. The last file in the list ends up current.
        QTRY_COMPARE(Children().size(), 3);
        QVERIFY(Current()->windowTitle().startsWith("kept.csv ("));
    }

    // Of several files chosen, one that cannot be opened is reported and the others open.
    void aFileThatCannotBeOpenedDoesNotStopTheOthers() {
        Download(0);
        const QString good = Files.filePath("good.vrec");
        SaveAs(good, TFileFormat::Recording);
        QString text;
        WhenModal<QMessageBox>([&text](QMessageBox* box) {
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        // The missing file comes first, so the good one opens only if the failure does not end the
        // list.
        OpenAnswer = {Files.filePath("missing.vrec"), good};
        Env->Main->actFileOpenExecute();
        QVERIFY(WaitForFileJobs(*Env->Main));
        // The expected text ends with a line break; whatever detail follows it is left unchecked.
        QVERIFY(text.startsWith(QString::fromUtf8("Nelze otevřít soubor missing.vrec\nSoubor "
                                                  "nelze otevřít\n")));
        QCOMPARE(Children().size(), 2);
        QVERIFY(Current()->windowTitle().startsWith("good.vrec ("));
    }

    // Opening shows the file worker's progress window with its cancel; "Přerušit" ends it with no
    // window and no message.
    void openingCanBeCancelledFromTheProgressWindow() {
        TRecordingData large;
        // Large enough that reading is still going on when the timer, which fires about every
        // millisecond, looks for the cancel button.
        large.Records.resize(10'000'000);
        const QString name = Files.filePath("large.vrec");
        SaveRecordingFile(large, name.toStdString(), NoProgress, NoCancel);
        large = {};
        TfProgress& progress = Env->Main->FileWorker->ProgressWindow();
        bool clicked = false, boxShown = false;
        QString caption;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            // Looks for any modal widget at each tick, so the progress window itself must not be
            // modal or this would be set by it.
            if (QApplication::activeModalWidget())
                boxShown = true;
            if (!clicked && progress.isVisible() && progress.btnCancel->isVisible()) {
                // The title is taken before the click, since the window is hidden once the job has
                // ended.
                caption = progress.windowTitle();
                clicked = true;
                QTest::mouseClick(progress.btnCancel, Qt::LeftButton);
            }
        });
        poll.start(1);
        // Waits in the event loop until the job has ended; the timer above fires and clicks during
        // this call.
        Open(name);
        poll.stop();
        QVERIFY(clicked);
        QCOMPARE(caption, QString::fromUtf8("Načítám soubor"));
        QVERIFY(!boxShown);
        QVERIFY(Children().isEmpty());
        QVERIFY(!progress.isVisible());
        QVERIFY(!Env->Progress->isVisible()); // the instrument's window was never involved
    }

    // `varnik FILE…`: the program's own name skipped, relative names and "file:" addresses made
    // absolute paths.
    void theCommandLinesFilesAreAbsolutePaths_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("files");
        // Relative names are resolved against the directory the test runs in, so the expected
        // paths are built from it.
        const QString here = QDir::currentPath();
        QTest::newRow("none") << QStringList{"varnik"} << QStringList{};
        QTest::newRow("absolute") << QStringList{"varnik", "/data/a.vrec"}
                                  << QStringList{"/data/a.vrec"};
        QTest::newRow("relative, two") << QStringList{"varnik", "a.vrec", "sub/b c.csv"}
                                       << QStringList{here + "/a.vrec", here + "/sub/b c.csv"};
        // %C3%A1 is the UTF-8 form of "á", so the address has to be decoded as well as stripped of
        // its scheme.
        QTest::newRow("file address") << QStringList{"varnik", "file:///data/z%C3%A1znam.vrec"}
                                      << QStringList{QString::fromUtf8("/data/záznam.vrec")};
    }

    void theCommandLinesFilesAreAbsolutePaths() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, files);
        QCOMPARE(FileArguments(arguments), files);
    }

    void openIsInTheFileMenuWithItsShortcut() {
        QCOMPARE(Env->Main->miFile->actions().first(), Env->Main->actFileOpen);
        QCOMPARE(Env->Main->actFileOpen->text(), QString::fromUtf8("Otevřít"));
        QCOMPARE(Env->Main->actFileOpen->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        // No recording is open at this point, so opening must not depend on a current window.
        QVERIFY(Env->Main->actFileOpen->isEnabled());
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the code moc generates for it has to be
// included below, after the class.
VARNIK_GUI_TEST_MAIN(TestFiles)
#include "files_test.moc"
