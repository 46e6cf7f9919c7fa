// The download end to end: the real main window against the simulator. The catalog dialog (empty,
// three entries, Esc sending nothing more), the request and the window it opens with its caption,
// a recording without samples, failures of the catalog and of the samples (the window closed
// before the message), and a demo recording saved as CSV, compared byte for byte with a file
// computed here from the simulator's own card.

#include "support/GuiSim.h"

#include "app/MainRecordings.h"
#include "dialogs/QtText.h"
#include "dialogs/uCatalog.h"
#include "protocol/varnik.h"
#include "recordings/ChartView.h"
#include "recordings/DataSetModel.h"
#include "recordings/WheelSelection.h"
#include "recordings/uDataSet.h"
#include "simulator/DemoCard.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using TLines = std::vector<std::string>;

namespace {

// Every sample shares the trigger tsTIM and digital input 5, and the value initialisation leaves
// the fields not set here at zero. Tests tell samples apart by time, value and number alone.
TFSData Sample(TBcdTimeStamp time, float value) {
    TFSData sample{};
    sample.TriggerSource = tsTIM;
    sample.Time = time;
    sample.DigitalIn = 0x05;
    sample.AnalogIn = value;
    return sample;
}

// Each byte holds two decimal digits, in the order seconds, minutes, hours, day, month, year,
// hundredths. It reads as 2008.12.31 23:59:58.07, the text the caption and table checks expect.
const TBcdTimeStamp NewYearsEve = {0x58, 0x59, 0x23, 0x31, 0x12, 0x08, 0x07};

// The settings are the same for every recording made here. The catalog test relies on them: the
// two trigger bits must show as "IMM,TIM" and the timer 1.5 as "1.50".
TCardRecording Recording(std::vector<TFSData> samples) {
    TCardRecording recording;
    recording.Settings.TriggerSource = tsIMM | tsTIM;
    recording.Settings.Timer = 1.5f;
    recording.Samples = std::move(samples);
    return recording;
}

// What a message box said.
struct TBox {
    // The defaults are values the tests reject: not shown, progress still visible, -1 windows. A
    // box that never appears therefore fails the checks instead of passing on leftovers.
    bool Shown = false;
    QString Title, Text;
    bool ProgressVisible = true;
    int VisibleChildren = -1;
};

// The file the simulator's recording makes, computed with the C library's own formatting.
std::string ExpectedCsv(const TCardRecording& recording) {
    std::string text;
    for (const TFSData& s : recording.Samples) {
        char line[256];
        // Fields are separated by semicolons and the line ends in CR LF. The value gets three
        // decimals, so 3.1415927 becomes "3.142" and -0.25 becomes "-0.250". The width of 5 adds
        // no padding to finite values, since "0.000" already fills it.
        const int n = std::snprintf(line, sizeof line, "%s;%d;%d;%d;%d;%5.3f\r\n",
                                    TimeStampToStr(s.Time).c_str(), s.TriggerSource, s.ExtRising,
                                    s.ExtFalling, s.DigitalIn, static_cast<double>(s.AnalogIn));
        // snprintf returns the length without the terminating zero, so exactly the text is
        // appended. The longest float takes 44 characters here, which leaves the line well within
        // the 256 bytes.
        text.append(line, static_cast<size_t>(n));
    }
    return text;
}

// An empty answer means that the operator cancels. Both strings are cleared in init, so an answer
// from one test does not reach the next.
QString SaveAnswer;
QString SaveOffered;
// Takes the place of the save dialog through AskSaveFileName. The name is both input and output,
// so the offered one is noted before it is overwritten. The format is left as the caller set it.
bool AnswerSave(QWidget*, QString& fileName, TFileFormat&) {
    SaveOffered = fileName;
    if (SaveAnswer.isEmpty())
        return false;
    fileName = SaveAnswer;
    return true;
}

} // namespace

// Each test runs against a fresh main window and simulator made by init. Steps for a dialog are
// armed before the action that opens it, because the dialog holds up the code that would otherwise
// answer it.
class TestDownload : public QObject {
    Q_OBJECT

    std::unique_ptr<TVarnikOnSim> Env;
    // Created once with the test object and shared by all its tests, unlike Env. The demo
    // recording test expects "sine.csv" to be the only file here, so a test that leaves files in
    // this folder must be declared after it.
    QTemporaryDir Files;

    void SetCard(std::vector<TCardRecording> card) {
        // The lock is held for the whole assignment, so simulator code that takes the same lock
        // meets either the old card or the new one, not a mixture.
        auto lock = Env->Lock();
        Env->Instrument().Card = std::move(card);
    }

    QList<QMdiSubWindow*> Children() const { return Env->Main->MdiArea->subWindowList(); }

    // Gives null both when no child window is current and when the current one holds another kind
    // of widget, so callers check it before use.
    TfDataSet* Current() const {
        QMdiSubWindow* child = Env->Main->MdiArea->currentSubWindow();
        return child ? qobject_cast<TfDataSet*>(child->widget()) : nullptr;
    }

    // Runs the download, choosing `row` in the catalog dialog (-1: Esc).
    void Download(int row) {
        // The step captures the row by value and is armed before the action starts. A failed check
        // in this helper returns from the helper only; the test that called it goes on.
        WhenModal<TfCatalog>([row](TfCatalog* form) {
            if (row < 0) {
                QTest::keyClick(form->lView, Qt::Key_Escape);
                return;
            }
            SelectRow(*form->lView, row);
            form->bOk->click();
        });
        // The action may return with the transfer still running, so the window and the received
        // lines are examined only after WaitIdle.
        Env->Main->actDownloadExecute();
        QVERIFY(WaitIdle(Env->Main));
        // Back in the event loop the released dialog would be gone by now.
        ProcessDeletes();
    }

    // Answers the next message box with OK, noting what it said and the state of the program
    // while it was up.
    void ExpectBox(TBox& box) {
        // The step keeps a reference to the caller's box, which must live until the message has
        // been answered or the step cancelled. Everything is noted before the click, while the
        // message is still up.
        WhenModal<QMessageBox>([this, &box](QMessageBox* shown) {
            box.Shown = true;
            box.Title = shown->windowTitle();
            box.Text = shown->text();
            box.ProgressVisible = Env->Progress->isVisible();
            // Counting starts from zero and each visible window adds one, so 0 means that the
            // message came with no recording window on screen, while -1 means that no message
            // came.
            box.VisibleChildren = 0;
            for (QMdiSubWindow* child : Children())
                box.VisibleChildren += child->isVisible();
            shown->button(QMessageBox::Ok)->click();
        });
    }

    static void ProcessDeletes() {
        // processEvents alone does not carry out a deleteLater posted at this loop level, so the
        // deferred deletions are sent explicitly. The second call then delivers what those
        // deletions posted in turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

private slots:
    void init() {
        Env = std::make_unique<TVarnikOnSim>();
        QVERIFY(Env->Connected());
        Env->Main->show();
        // Limits how long a read waits for data that does not come, which the short block test
        // runs into.
        Env->Main->ComPort.ReadTimeout = 500;
        // Drops the lines received while connecting, so that Lines() holds just what the test
        // itself caused.
        Env->Sim->ClearReceivedLines();
        SaveAnswer.clear();
        SaveOffered.clear();
        AskSaveFileName = AnswerSave;
    }

    void cleanup() {
        // Steps still pending hold references to locals of the finished test, so they are dropped
        // first. Qt runs cleanup after a failed test too, which keeps the replaced save function
        // from leaking into the next one.
        CancelModalSteps();
        AskSaveFileName = AskSaveFileNameDialog;
        Env.reset();
    }

    void emptyCatalogAndEscSendNothingMore() {
        SetCard({});
        // Both start values contradict the expected ones, so the checks fail if the dialog never
        // opens.
        int rows = -1;
        bool okEnabled = true;
        WhenModal<TfCatalog>([&](TfCatalog* form) {
            rows = form->lView->model()->rowCount();
            okEnabled = form->bOk->isEnabled();
            QTest::keyClick(form->lView, Qt::Key_Escape);
        });
        Env->Main->actDownloadExecute();
        QVERIFY(WaitIdle(Env->Main));
        QCOMPARE(rows, 0);
        QVERIFY(!okEnabled);
        QCOMPARE(Env->Lines(), TLines{":DATA:CAT?"});
        QVERIFY(Children().isEmpty());
        QVERIFY(!Env->Progress->isVisible());
    }

    void threeEntriesAreListedWithTheFirstSelected() {
        SetCard({Recording({Sample(NewYearsEve, 1)}), Recording({}),
                 Recording({Sample(NewYearsEve, 1), Sample(NewYearsEve, 2)})});
        QStringList indexes, counts;
        int selected = -2;
        QString trigger, timer;
        WhenModal<TfCatalog>([&](TfCatalog* form) {
            const QAbstractItemModel* model = form->lView->model();
            // The model is read inside the step, while the dialog exists. Column 0 is the
            // position, 1 the number of samples, 2 the trigger and 3 the timer.
            for (int r = 0; r < model->rowCount(); ++r) {
                indexes << model->index(r, 0).data().toString();
                counts << model->index(r, 1).data().toString();
            }
            trigger = model->index(0, 2).data().toString();
            timer = model->index(0, 3).data().toString();
            selected = SelectedRow(*form->lView);
            QTest::keyClick(form->lView, Qt::Key_Escape);
        });
        Env->Main->actDownloadExecute();
        QVERIFY(WaitIdle(Env->Main));
        QCOMPARE(indexes, (QStringList{"0", "1", "2"}));
        QCOMPARE(counts, (QStringList{"1", "0", "2"}));
        QCOMPARE(trigger, QString("IMM,TIM"));
        QCOMPARE(timer, QString("1.50"));
        QCOMPARE(selected, 0);
        QCOMPARE(Env->Lines(), TLines{":DATA:CAT?"});
        QVERIFY(Children().isEmpty());
    }

    void downloadOpensACaptionedWindow() {
        SetCard({Recording({Sample(NewYearsEve, 3.1415927f), Sample(NewYearsEve, -0.25f)})});
        Download(0);
        // The chosen row goes into the request as its first number: row 0 gives "0,1".
        QCOMPARE(Env->Lines(), (TLines{":DATA:CAT?", ":DATA:REC? 0,1"}));
        QCOMPARE(Children().size(), 1);
        QMdiSubWindow* child = Children().first();
        // The caption takes its time from the first sample.
        QCOMPARE(child->windowTitle(), QString("DataSet #0 (2008.12.31 23:59:58.07)"));
        QVERIFY(child->isMaximized());
        TfDataSet* window = Current();
        QVERIFY(window);
        QCOMPARE(window->Records().size(), size_t(2));
        QCOMPARE(window->Records()[0].AnalogIn, 3.1415927f); // 40 49 0F DB on the wire
        QCOMPARE(window->Model()->rowCount(), 2);
        QCOMPARE(window->Model()->index(0, TDataSetModel::colAIN).data().toString(),
                 QString("3.142"));
        QCOMPARE(window->Model()->index(1, TDataSetModel::colTime).data().toString(),
                 QString("2008.12.31 23:59:58.07"));
        QVERIFY(!Env->Progress->isVisible());
        // Called directly so that the enabled state is brought up to date for the new window
        // before it is checked.
        Env->Main->UpdateActions();
        QVERIFY(Env->Main->actDataSaveAs->isEnabled());
    }

    void theCatalogPositionIsSentInFull() {
        // Position 300 does not fit in 8 bits and would be cut to 44. The extra sample in entry
        // 300 tells it from its neighbours, which have one each.
        std::vector<TCardRecording> card(301, Recording({Sample(NewYearsEve, 1)}));
        card[300].Samples.push_back(Sample(NewYearsEve, 2));
        SetCard(std::move(card));
        Download(300);
        QCOMPARE(Env->Lines(), (TLines{":DATA:CAT?", ":DATA:REC? 300,1"}));
        QVERIFY(Current());
        QCOMPARE(Current()->windowTitle(), QString("DataSet #300 (2008.12.31 23:59:58.07)"));
        QCOMPARE(Current()->Records().size(), size_t(2));
    }

    void anEntryBeyond16BitsIsNotCutShort() {
        // 70000 cut to 16 bits would fetch entry 4464.
        std::vector<TCardRecording> card(70001);
        // Entry 4464 has one sample, entry 70000 has two and the others none, so the number of
        // records shows which entry was really fetched.
        card[4464].Samples.push_back(Sample(NewYearsEve, 1));
        card[70000].Samples = {Sample(NewYearsEve, 2), Sample(NewYearsEve, 3)};
        SetCard(std::move(card));
        Download(70000);
        QCOMPARE(Env->Lines(), (TLines{":DATA:CAT?", ":DATA:REC? 70000,1"}));
        QVERIFY(Current());
        QCOMPARE(Current()->windowTitle(), QString("DataSet #70000 (2008.12.31 23:59:58.07)"));
        QCOMPARE(Current()->Records().size(), size_t(2));
    }

    void aTimeStampTheChartRejectsReachesTheStandardReport() {
        TBcdTimeStamp impossible = NewYearsEve;
        // Month digits 13 form no valid date. Only the second sample carries them, so the caption,
        // built from the first, is not affected.
        impossible.Month = 0x13;
        SetCard({Recording({Sample(NewYearsEve, 1), Sample(impossible, 2)})});
        Download(0);
        TfDataSet* window = Current();
        QVERIFY(window);
        TBox box;
        // Armed after the download, so the step meets the chart's message and would not hide one
        // raised while the samples were loading.
        ExpectBox(box);
        window->PageControl1->setCurrentWidget(window->tsChart);
        // Changing the page only schedules the painting. The message comes from a later pass of
        // the event loop, so the check is repeated until then.
        QTRY_VERIFY(box.Shown);
        QCOMPARE(box.Title, QString("Varnik"));
        QVERIFY(!box.Text.isEmpty());
        QVERIFY(window->View().iChart.isNull()); // nothing was painted
        // The program goes on: the table still answers.
        window->PageControl1->setCurrentWidget(window->tsTab);
        QCOMPARE(window->Model()->rowCount(), 2);
    }

    void aRecordingWithoutSamplesKeepsThePlainCaption() {
        SetCard({Recording({Sample(NewYearsEve, 1)}), Recording({})});
        Download(1);
        QCOMPARE(Children().size(), 1);
        QCOMPARE(Children().first()->windowTitle(), QString("DataSet #1"));
        QVERIFY(Current());
        QCOMPARE(Current()->Model()->rowCount(), 0);
        // The chart page still draws the empty chart.
        Current()->PageControl1->setCurrentWidget(Current()->tsChart);
        // An image as large as the page shows that the chart was drawn even with nothing to plot,
        // unlike the null image left after a rejected time.
        QCOMPARE(Current()->View().iChart.size(), Current()->tsChart->size());
    }

    void downloadingTwiceOpensTwoWindows() {
        SetCard({Recording({Sample(NewYearsEve, 1)})});
        Download(0);
        Download(0);
        QCOMPARE(Children().size(), 2);
        // Equal captions are allowed: a second download of the same entry neither reuses the first
        // window nor renames it.
        QCOMPARE(Children()[0]->windowTitle(), Children()[1]->windowTitle());
    }

    void aFailedCatalogShowsItsMessageAndNoDialog() {
        {
            // The inner block releases the lock before the download starts. Held any longer, it
            // would block simulator code that needs it to answer.
            auto lock = Env->Lock();
            Env->Instrument().Faults.BadHeader = true;
        }
        // Must exist before the action, since it can only report windows shown during its own
        // lifetime.
        TShownWindows shown;
        TBox box;
        ExpectBox(box);
        Env->Main->actDownloadExecute();
        QVERIFY(WaitIdle(Env->Main));
        QVERIFY(box.Shown);
        QCOMPARE(box.Title, QString("Error"));
        QCOMPARE(box.Text,
                 QString::fromUtf8("Nelze načíst seznam záznamů\nNeplatná hlavička bloku dat\n"));
        QVERIFY(!box.ProgressVisible);
        QVERIFY(!shown.Shown("TfCatalog"));
        QVERIFY(Children().isEmpty());
    }

    void aShortBlockClosesTheWindowBeforeTheMessage() {
        // Two samples and eight bytes more announced: 40 bytes, the third read never completes.
        SetCard({Recording({Sample(NewYearsEve, 1), Sample(NewYearsEve, 2)})});
        TBox box;
        // The fault and the next step are set from inside the catalog dialog, before OK: the
        // catalog has already arrived whole, and the click leads straight to the samples.
        WhenModal<TfCatalog>([this, &box](TfCatalog* form) {
            { // the catalog came whole; the samples will not
                auto lock = Env->Lock();
                Env->Instrument().Faults.ShortBlockBy = 8;
            }
            ExpectBox(box);
            form->bOk->click();
        });
        Env->Main->actDownloadExecute();
        QVERIFY(WaitIdle(Env->Main));
        QVERIFY(box.Shown);
        QCOMPARE(box.Title, QString("Error"));
        QVERIFY2(box.Text.startsWith("Nelze na\u010D\u00EDst data\n"), qPrintable(box.Text));
        QVERIFY(box.Text.size() > QString("Nelze načíst data\n").size()); // the port's own text
        // Counted while the message was up, so it proves the order: first the window closes, then
        // the message appears. The list of children is checked only after the deferred deletions,
        // because a closed window may still be in it.
        QCOMPARE(box.VisibleChildren, 0);
        QVERIFY(!box.ProgressVisible);
        ProcessDeletes();
        QVERIFY(Children().isEmpty());
        QCOMPARE(Env->Lines(), (TLines{":DATA:CAT?", ":DATA:REC? 0,1"}));
    }

    void aDemoRecordingSavedAsCsvMatchesTheCard() {
        // SetCard takes its own copy, so this one stays available as the reference for the file.
        const std::vector<TCardRecording> card = BuildDemoCard();
        SetCard(card);
        Download(1); // 120,000 samples across midnight
        TfDataSet* window = Current();
        QVERIFY(window);
        QCOMPARE(window->Records().size(), card[1].Samples.size());

        SaveAnswer = Files.filePath("sine.csv");
        Env->Main->actDataSaveAsExecute();
        // The file is written by a job that may outlast the action, so it is read only once the
        // jobs have ended.
        QVERIFY(WaitForFileJobs(*Env->Main));
        QFile file(SaveAnswer);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        const std::string expected = ExpectedCsv(card[1]);
        // The sizes are compared first because a mismatch then reports two numbers. The bytes are
        // compared with QVERIFY, which does not print the contents.
        QCOMPARE(written.size(), qsizetype(expected.size()));
        QVERIFY(written == QByteArray::fromStdString(expected));
        QCOMPARE(Env->Main->dlgSaveFileName, SaveAnswer);
        // The listing also shows that no temporary file is left beside the result.
        QCOMPARE(QDir(Files.path()).entryList(QDir::Files), QStringList{"sine.csv"});

        // The dialog then offers the caption as the name, in the folder chosen last time;
        // cancelling writes nothing.
        SaveAnswer.clear();
        Env->Main->actDataSaveAsExecute();
        QVERIFY(WaitForFileJobs(*Env->Main));
        // The colons of the caption's time become hyphens in the offered name: 23:50:00.00 turns
        // into 23-50-00.00.
        QCOMPARE(SaveOffered, Files.filePath("DataSet #1 (2025.06.30 23-50-00.00).csv"));
        QCOMPARE(QDir(Files.path()).entryList(QDir::Files), QStringList{"sine.csv"});
    }

    void aFileThatCannotBeCreatedReachesTheStandardReport() {
        SetCard({Recording({Sample(NewYearsEve, 1)})});
        Download(0);
        QVERIFY(Current());
        // The parent folder is missing, so creating the file fails with ENOENT, whose text is
        // taken from the same system call table as the report's.
        SaveAnswer = Files.filePath("no such folder/data.csv");
        TBox box;
        ExpectBox(box);
        Env->Main->actDataSaveAsExecute();
        QVERIFY(WaitForFileJobs(*Env->Main));
        QVERIFY(box.Shown);
        QCOMPARE(box.Title, QString("Varnik"));
        // The standard report's text, then the path and the system's reason.
        QCOMPARE(box.Text, QString::fromUtf8("Soubor nelze vytvořit\n") + SaveAnswer + "\n" +
                               QString::fromLocal8Bit(std::strerror(ENOENT)));
    }

    void theSaveDialogOffersCsvAndAsksBeforeReplacing() {
        const QString existing = Files.filePath("old.csv");
        {
            QFile file(existing);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
        QStringList filters;
        QString suffix;
        bool confirms = false;
        bool asked = false;
        QString selected;
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            filters = dialog->nameFilters();
            selected = dialog->selectedNameFilter();
            suffix = dialog->defaultSuffix();
            confirms = dialog->acceptMode() == QFileDialog::AcceptSave &&
                       !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            // Armed before Return is pressed, since the question about replacing the file opens
            // while that key press is being handled.
            WhenModal<QMessageBox>([&](QMessageBox* question) {
                asked = true;
                question->button(QMessageBox::Yes)->click();
            });
            // Typed and confirmed as the operator does: the dialog adds the suffix and asks.
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(edit);
            edit->setText(Files.filePath("old"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QString name = Files.filePath("first.csv");
        // Starts as a different format, so the Csv result below shows that the dialog set it.
        TFileFormat format = TFileFormat::Recording;
        QVERIFY(AskSaveFileNameDialog(Env->Main, name, format));
        // The program's CSV comes first and is the one chosen; the other formats follow.
        QCOMPARE(filters.size(), 5);
        QCOMPARE(filters.first(), QString::fromUtf8("Textový soubor oddělený středníky (*.csv)"));
        QCOMPARE(selected, filters.first());
        QCOMPARE(format, TFileFormat::Csv);
        QCOMPARE(suffix, QString("csv"));
        QVERIFY(confirms);
        QCOMPARE(name, existing); // "old" got its extension
        QVERIFY(asked);
    }

    // A folder that does not exist is refused while the dialog is still open; the operator
    // corrects the name and the dialog then closes with it.
    void theSaveDialogRefusesAFolderThatDoesNotExist() {
        const QString missing = Files.filePath("no such folder");
        QString warning;
        bool stayedOpen = false;
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(edit);
            WhenModal<QMessageBox>([&, dialog, edit](QMessageBox* box) {
                warning = box->text();
                QCOMPARE(box->textFormat(), Qt::PlainText);
                box->button(QMessageBox::Ok)->click();
                // The correction waits until the warning has closed and the dialog's own loop runs
                // again. The pointers are captured by value because the outer step has returned by
                // then, and the dialog as context drops the call if it is destroyed first.
                QTimer::singleShot(0, dialog, [&, dialog, edit] {
                    stayedOpen = dialog->isVisible();
                    edit->setText(Files.filePath("here.csv"));
                    QTest::keyClick(edit, Qt::Key_Return);
                });
            });
            edit->setText(missing + "/data.csv");
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QString name;
        TFileFormat format{};
        QVERIFY(AskSaveFileNameDialog(Env->Main, name, format));
        QCOMPARE(warning, missing + "\nDirectory not found.\nPlease verify the correct directory "
                                    "name was given.");
        QVERIFY(stayedOpen);
        QCOMPARE(name, Files.filePath("here.csv"));
        // Refusing the name must not create the folder either.
        QVERIFY(!QFileInfo::exists(missing));
    }
};

VARNIK_GUI_TEST_MAIN(TestDownload)
#include "download_test.moc"
