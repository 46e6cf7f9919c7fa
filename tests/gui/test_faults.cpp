// The fault suite: every action that talks to the instrument, run through the real main window
// against a simulator that fails in each way a real instrument or line does (silent, a bad block
// header or length, a block cut short, no trailer, a refusal, an instrument that stops reading,
// an unplugged device). Each row checks the exact text the operator sees, that nothing else stays
// on the screen, that the port stays open, and that the next exchange works once the fault is
// gone (after "Odpojit", a new device and "Připojit" for the unplugged one).

#include "FaultSupport.h"

#include "dialogs/uCatalog.h"
#include "dialogs/uConfiguration.h"
#include "dialogs/uDateTime.h"
#include "dialogs/uErrorQueue.h"
#include "dialogs/uTerminal.h"
#include "recordings/uDataSet.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <string>
#include <vector>

namespace {

enum TAction {
    aCatalog,     // "Download dat" up to the catalog dialog
    aRecords,     // "Download dat" of recording 0
    aConfigRead,  // "Konfigurace Varniku" up to the dialog
    aConfigWrite, // "Konfigurace Varniku", then "Nastavit"
    aClockSet,    // "Datum a čas", "Nastavit"
    aClockSync,   // "Datum a čas", "Synchronizovat s PC"
    aClockPoll,   // "Datum a čas" left open
    aErrorQueue,  // "Chybová hlášení"
    aStore,       // "Uložit nastavení", bank 1
    aRecall,      // "Načíst nastavení", bank 1
    aInit,        // ":INITialize"
    aAbort,       // ":ABORt"
    aErase,       // "Formátovat kartu", confirmed
    aTerminal,    // "Terminál", a line sent
};

enum TFault {
    fSilent,
    fStopReading,
    fBadHeader,
    fBadLength,  // length digits that are not a number
    fNoLength,   // a digit count of 0
    fShortBlock, // more bytes announced than sent
    fNoTrailer,
    fRefuse,     // the acknowledged command (the time, for the clock) refused
    fRefuseDate, // the clock's date command refused, its time accepted
    fUnplugged,  // the device gone before the exchange
    fUnpluggedMidBlock,
};

// What one run of an action showed.
struct TRun {
    bool Finished = false;
    std::vector<TBox> Reports;
    bool DialogShown = false; // the catalog, configuration or error-queue dialog came up
    int Rows = -1;            // rows of that dialog, or samples of the new dataset window
    QString Caption;          // of the dataset window left open
    bool StayedOpen = false;  // the clock or terminal window was still open after the failure
    bool TimerRunning = false;
    QString ClockBefore, ClockAfter; // the polled clock text right after arming and a while later
    QString Memo;
};

const std::string CatalogQuery = ":DATA:CAT?";
const std::string RecordQuery = ":DATA:REC? 0,1";
const QString Refusal = QStringLiteral("-222,\"Data out of range\"");

// The operator's own line before the failure's message, where the Part gives one.
QString Prefix(TAction action) {
    switch (action) {
    case aCatalog:
        return QStringLiteral("Nelze načíst seznam záznamů\n");
    case aRecords:
        return QStringLiteral("Nelze načíst data\n");
    case aClockSet:
        return QStringLiteral("Nelze nastavit datum a čas\n");
    case aClockSync:
        return QStringLiteral("Nelze synchronizovat datum a čas\n");
    case aStore:
        return QStringLiteral("Nelze uložit nastavení\n");
    case aRecall:
        return QStringLiteral("Nelze načíst nastavení\n");
    case aErase:
        return QStringLiteral("Nelze naformátovat kartu\n");
    default:
        return QString(); // the standard report: the message alone
    }
}

QString Title(TAction action) {
    return Prefix(action).isEmpty() ? QStringLiteral("Varnik") : QStringLiteral("Error");
}

// The command a refusal is aimed at.
std::string Refused(TAction action, TFault fault) {
    switch (action) {
    case aConfigWrite:
        return ":TRIG:TIM ";
    case aClockSet:
    case aClockSync:
        return fault == fRefuseDate ? ":SYST:DATE " : ":SYST:TIME ";
    case aStore:
        return "*SAV ";
    case aRecall:
        return "*RCL ";
    case aInit:
        return ":INIT";
    case aAbort:
        return ":ABOR";
    case aErase:
        return ":DATA:CLR";
    default:
        return "?";
    }
}

bool HasLine(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

    std::unique_ptr<TFaultBench> Bench;

    TfVarnik* Main() const { return Bench->Main(); }

    void Arm(TAction action, TFault fault) {
        TSimulator& sim = Bench->Sim();
        if (fault == fUnplugged) {
            sim.Vanish();
            return;
        }
        if (fault == fStopReading) {
            TFaults faults;
            faults.StopReading = true;
            sim.SetFaults(faults); // in force before this returns
            return;
        }
        auto lock = sim.Lock();
        TInstrument& instrument = sim.Instrument();
        const std::string& query = action == aCatalog ? CatalogQuery : RecordQuery;
        switch (fault) {
        case fSilent:
            instrument.Faults.Silent = true;
            break;
        case fBadHeader:
            instrument.Faults.BadHeader = true;
            break;
        case fBadLength:
            instrument.CannedAnswers[query] = "#3x12\n";
            break;
        case fNoLength:
            instrument.CannedAnswers[query] = "#0\n";
            break;
        case fShortBlock:
            // The catalog's length is then no multiple of 60; the recording's is 8 bytes short.
            instrument.Faults.ShortBlockBy = action == aCatalog ? 30 : 8;
            break;
        case fNoTrailer:
            instrument.Faults.DropTrailer = true;
            break;
        case fRefuse:
        case fRefuseDate:
            instrument.Faults.RefuseCommand = Refused(action, fault);
            break;
        case fUnpluggedMidBlock:
            instrument.Faults.VanishAfterBytes = 70; // inside the second catalog entry or sample
            break;
        default:
            break;
        }
    }

    // Runs the action; `arm` is called just before the exchange that is to fail.
    TRun Run(TAction action, const std::function<void()>& arm) {
        TRun run;
        TBoxRecorder recorder(Main());
        switch (action) {
        case aCatalog:
            arm();
            WhenModal<TfCatalog>([&](TfCatalog* form) {
                run.DialogShown = true;
                run.Rows = form->lView->model()->rowCount();
                QTest::keyClick(form->lView, Qt::Key_Escape);
            });
            run.Finished = Trigger(Main()->actDownload);
            break;
        case aRecords:
            WhenModal<TfCatalog>([&](TfCatalog* form) {
                arm();
                form->bOk->click(); // the first entry is selected
            });
            run.Finished = Trigger(Main()->actDownload);
            break;
        case aConfigRead:
            arm();
            WhenModal<TfConfig>([&](TfConfig* form) {
                run.DialogShown = true;
                form->bCancel->click();
            });
            run.Finished = Trigger(Main()->actConfig);
            break;
        case aConfigWrite:
            WhenModal<TfConfig>([&](TfConfig* form) {
                run.DialogShown = true;
                arm();
                form->bOk->click();
            });
            run.Finished = Trigger(Main()->actConfig);
            break;
        case aClockSet:
        case aClockSync:
            WhenModal<TfDateTime>([&](TfDateTime* form) {
                form->eDate->setText(QStringLiteral("5.5.2008"));
                form->eTime->setText(QStringLiteral("13:05:09"));
                arm();
                (action == aClockSet ? form->bSet : form->bSync)->click();
                run.StayedOpen = form->isVisible();
                run.TimerRunning = form->tGet->isActive();
                form->bClose->click();
            });
            run.Finished = Trigger(Main()->actDateTime);
            break;
        case aClockPoll:
            WhenModal<TfDateTime>([&](TfDateTime* form) {
                WaitUntil([form] { return !form->lDateTime->text().isEmpty(); }, 5000);
                arm();
                run.ClockBefore = form->lDateTime->text();
                // Several ticks, each failing (up to its time-out) or showing the running clock.
                QTest::qWait(1500);
                run.ClockAfter = form->lDateTime->text();
                run.StayedOpen = form->isVisible();
                run.TimerRunning = form->tGet->isActive();
                form->bClose->click();
            });
            run.Finished = Trigger(Main()->actDateTime);
            break;
        case aErrorQueue:
            arm();
            WhenModal<TfErrorQueue>([&](TfErrorQueue* form) {
                run.DialogShown = true;
                run.Rows = form->lbErrors->count();
                form->bClose->click();
            });
            run.Finished = Trigger(Main()->actErrorQueue);
            break;
        case aStore:
        case aRecall:
            WhenModal<QInputDialog>([&](QInputDialog* prompt) {
                prompt->setTextValue(QStringLiteral("1"));
                arm();
                prompt->accept();
            });
            run.Finished =
                Trigger(action == aStore ? Main()->actStoreSettings : Main()->actLoadSettings);
            break;
        case aInit:
        case aAbort:
            arm();
            run.Finished = Trigger(action == aInit ? Main()->actInit : Main()->actAbort);
            break;
        case aErase:
            arm(); // the question before the erase does not talk to the instrument
            run.Finished = Trigger(Main()->actFormat);
            break;
        case aTerminal:
            WhenModal<TfTerminal>([&](TfTerminal* form) {
                arm();
                QTest::keyClicks(form->mData, QStringLiteral("*IDN?"));
                QTest::keyClick(form->mData, Qt::Key_Return);
                WaitUntil(
                    [&] {
                        return !recorder.Reports().empty() ||
                               form->mData->toPlainText().contains(QStringLiteral("simulator"));
                    },
                    2000);
                QTest::qWait(50); // a second report would be up by now
                run.Memo = form->mData->toPlainText();
                run.StayedOpen = form->isVisible();
                run.TimerRunning = form->tReceive->isActive();
                form->close();
            });
            run.Finished = Trigger(Main()->actTerminal);
            break;
        }
        CancelModalSteps();
        ProcessDeletes();
        run.Reports = recorder.Reports();
        for (QMdiSubWindow* child : Main()->MdiArea->subWindowList()) {
            if (auto* dataSet = qobject_cast<TfDataSet*>(child->widget())) {
                run.Rows = static_cast<int>(dataSet->Records.size());
                run.Caption = child->windowTitle();
            }
        }
        return run;
    }

    // The fault is gone: cleared, or the device replaced after "Odpojit", then "Připojit".
    void Recover(TFault fault) {
        if (fault == fUnplugged || fault == fUnpluggedMidBlock) {
            QVERIFY(Trigger(Main()->actDisconnect));
            QCOMPARE(Bench->Status(), QStringLiteral(" Odpojen"));
            QVERIFY(!Bench->Connected());
            Bench->Replug();
            QVERIFY(Trigger(Main()->actConnect));
            QVERIFY(Bench->Connected());
            QVERIFY(Bench->Status().startsWith(QStringLiteral(" Připojen ")));
            return;
        }
        Bench->Sim().SetFaults({});
        auto lock = Bench->Sim().Lock();
        Bench->Sim().Instrument().CannedAnswers.clear();
    }

    // The run after the fault did what the action is for, and reported nothing.
    void VerifyWorks(TAction action, const TRun& run) {
        QVERIFY(run.Finished);
        for (const TBox& box : run.Reports)
            qWarning("unexpected box: %s", qPrintable(box.Text));
        QCOMPARE(run.Reports.size(), size_t(0));
        const std::vector<std::string> lines = Bench->Sim().ReceivedLines();
        switch (action) {
        case aCatalog:
            QVERIFY(run.DialogShown);
            QCOMPARE(run.Rows, 2);
            break;
        case aRecords:
            QCOMPARE(run.Rows, 10);
            QCOMPARE(run.Caption, QStringLiteral("DataSet #0 (2008.05.17 12:30:00.00)"));
            break;
        case aConfigRead:
            QVERIFY(run.DialogShown);
            break;
        case aConfigWrite:
            QVERIFY(HasLine(lines, ":TRIG:ALAR:TINT "));
            break;
        case aClockSet:
            QVERIFY(HasLine(lines, ":SYST:TIME 13,05,09.000"));
            QVERIFY(HasLine(lines, ":SYST:DATE 2008,05,05"));
            break;
        case aClockSync:
            QVERIFY(HasLine(lines, ":SYST:TIME "));
            QVERIFY(HasLine(lines, ":SYST:DATE "));
            break;
        case aClockPoll:
            QVERIFY(!run.ClockAfter.isEmpty());
            QVERIFY(run.ClockAfter != run.ClockBefore); // the clock runs on again
            break;
        case aErrorQueue:
            QVERIFY(run.DialogShown);
            break;
        case aStore:
            QVERIFY(HasLine(lines, "*SAV 1"));
            break;
        case aRecall:
            QVERIFY(HasLine(lines, "*RCL 1"));
            break;
        case aInit: {
            auto lock = Bench->Sim().Lock();
            QVERIFY(Bench->Sim().Instrument().Acquiring());
            break;
        }
        case aAbort:
            QVERIFY(HasLine(lines, ":ABOR"));
            break;
        case aErase: {
            auto lock = Bench->Sim().Lock();
            QVERIFY(Bench->Sim().Instrument().Card.empty());
            break;
        }
        case aTerminal:
            QVERIFY2(run.Memo.endsWith(QStringLiteral("*IDN?\nVarnik simulator,0,1.0\n")),
                     qPrintable(run.Memo));
            break;
        }
    }

    // Puts the action's own prefix before the message, so the rows name just the cause. A null
    // message stays null and means that no report may appear; the test asks isNull(), so such a
    // row needs QString() and not an empty text. The enums travel as int because the columns are
    // declared that way.
    void AddRow(const char* name, TAction action, TFault fault, const QString& message) {
        QTest::newRow(name) << int(action) << int(fault)
                            << (message.isNull() ? QString() : Prefix(action) + message);
    }

private slots:
    void init() {
        Bench = std::make_unique<TFaultBench>();
        QVERIFY(Bench->Connected());
        // Two recordings of different length, so that the catalog has entries to list and the
        // download has samples to fetch.
        Bench->SetCard({FaultRecording(10), FaultRecording(5)});
    }

    void cleanup() {
        // Waiting steps are dropped before the bench they refer to goes away, and the deletions it
        // leaves pending are carried out before the next row starts.
        CancelModalSteps();
        Bench.reset();
        ProcessDeletes();
    }

    // A null message: the failure is to pass without a word.
    void everyFailure_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        const QString badHeader = QStringLiteral("Neplatná hlavička bloku dat\n");
        // The text between the quotes is what stood in place of the length, so with no length at
        // all the quotes are empty.
        const QString badLength = QStringLiteral("'x12' is not a valid integer value");
        const QString noLength = QStringLiteral("'' is not a valid integer value");

        AddRow("catalog: silent", aCatalog, fSilent, ReadTimeOut);
        AddRow("catalog: stops reading", aCatalog, fStopReading, WriteTimeOut);
        AddRow("catalog: bad header", aCatalog, fBadHeader, badHeader);
        AddRow("catalog: bad length", aCatalog, fBadLength, badLength);
        AddRow("catalog: no length", aCatalog, fNoLength, noLength);
        // There is no separate message for an odd length: the row expects the read to run out of
        // time, as for the records below.
        AddRow("catalog: no multiple of 60", aCatalog, fShortBlock, ReadTimeOut);
        AddRow("catalog: no trailer", aCatalog, fNoTrailer, ReadTimeOut);
        AddRow("catalog: unplugged", aCatalog, fUnplugged, WriteError);
        AddRow("catalog: unplugged mid-block", aCatalog, fUnpluggedMidBlock, ReadError);

        AddRow("records: silent", aRecords, fSilent, ReadTimeOut);
        AddRow("records: stops reading", aRecords, fStopReading, WriteTimeOut);
        AddRow("records: bad header", aRecords, fBadHeader, badHeader);
        AddRow("records: bad length", aRecords, fBadLength, badLength);
        AddRow("records: no length", aRecords, fNoLength, noLength);
        AddRow("records: block cut short", aRecords, fShortBlock, ReadTimeOut);
        AddRow("records: no trailer", aRecords, fNoTrailer, ReadTimeOut);
        AddRow("records: unplugged", aRecords, fUnplugged, WriteError);
        AddRow("records: unplugged mid-block", aRecords, fUnpluggedMidBlock, ReadError);

        // The settings are read as plain lines, so the faults of a data block have no rows here.
        AddRow("config read: silent", aConfigRead, fSilent, ReadTimeOut);
        AddRow("config read: stops reading", aConfigRead, fStopReading, WriteTimeOut);
        AddRow("config read: unplugged", aConfigRead, fUnplugged, WriteError);

        AddRow("config write: silent", aConfigWrite, fSilent, ReadTimeOut);
        AddRow("config write: stops reading", aConfigWrite, fStopReading, WriteTimeOut);
        AddRow("config write: refused", aConfigWrite, fRefuse, Refusal);
        AddRow("config write: unplugged", aConfigWrite, fUnplugged, WriteError);

        AddRow("clock set: silent", aClockSet, fSilent, ReadTimeOut);
        AddRow("clock set: stops reading", aClockSet, fStopReading, WriteTimeOut);
        // Time and date are refused in separate rows, so that each of the two commands is shown to
        // have its answer checked.
        AddRow("clock set: time refused", aClockSet, fRefuse, Refusal);
        AddRow("clock set: date refused", aClockSet, fRefuseDate, Refusal);
        AddRow("clock set: unplugged", aClockSet, fUnplugged, WriteError);

        AddRow("clock sync: silent", aClockSync, fSilent, ReadTimeOut);
        AddRow("clock sync: stops reading", aClockSync, fStopReading, WriteTimeOut);
        AddRow("clock sync: time refused", aClockSync, fRefuse, Refusal);
        AddRow("clock sync: date refused", aClockSync, fRefuseDate, Refusal);
        AddRow("clock sync: unplugged", aClockSync, fUnplugged, WriteError);

        // The poll fails without a report, so these rows pass a null message. That the clock
        // display keeps its last reading is checked in everyFailure().
        AddRow("clock poll: silent", aClockPoll, fSilent, QString());
        AddRow("clock poll: stops reading", aClockPoll, fStopReading, QString());
        AddRow("clock poll: unplugged", aClockPoll, fUnplugged, QString());

        AddRow("error queue: silent", aErrorQueue, fSilent, ReadTimeOut);
        AddRow("error queue: stops reading", aErrorQueue, fStopReading, WriteTimeOut);
        AddRow("error queue: unplugged", aErrorQueue, fUnplugged, WriteError);

        // The two arrays run in parallel: a new action needs its name at the same position.
        const TAction acknowledged[] = {aStore, aRecall, aInit, aAbort, aErase};
        const char* names[] = {"store", "recall", "init", "abort", "erase"};
        for (size_t i = 0; i < std::size(acknowledged); ++i) {
            const std::string name = names[i];
            // The joined name is a temporary that lasts until the end of this statement, which is
            // enough because newRow() copies it.
            AddRow((name + ": silent").c_str(), acknowledged[i], fSilent, ReadTimeOut);
            AddRow((name + ": stops reading").c_str(), acknowledged[i], fStopReading, WriteTimeOut);
            AddRow((name + ": refused").c_str(), acknowledged[i], fRefuse, Refusal);
            AddRow((name + ": unplugged").c_str(), acknowledged[i], fUnplugged, WriteError);
        }

        // The terminal checks nothing: a silent instrument just shows no answer.
        AddRow("terminal: silent", aTerminal, fSilent, QString());
        AddRow("terminal: stops reading", aTerminal, fStopReading, WriteTimeOut);
        AddRow("terminal: unplugged", aTerminal, fUnplugged, WriteError);
    }

    void everyFailure() {
        QFETCH(int, action);
        QFETCH(int, fault);
        QFETCH(QString, message);
        const auto a = static_cast<TAction>(action);
        const auto f = static_cast<TFault>(fault);
        TShownWindows shown;

        const TRun failed = Run(a, [&] { Arm(a, f); });
        QVERIFY(failed.Finished);
        if (message.isNull()) {
            QCOMPARE(failed.Reports.size(), size_t(0));
        } else {
            QCOMPARE(failed.Reports.size(), size_t(1));
            const TBox& box = failed.Reports.front();
            QCOMPARE(box.Text, message);
            QCOMPARE(box.Title, Title(a));
            QCOMPARE(box.Format, Qt::PlainText);
            QCOMPARE(box.Buttons, QStringList{QStringLiteral("OK")});
            QVERIFY(!box.ProgressVisible);
            QCOMPARE(box.DataSetWindows, 0);
            QVERIFY(box.PortOpen);
            // Under the report only the window the operator was working in.
            QStringList under;
            if (a == aClockSet || a == aClockSync)
                under << QStringLiteral("TfDateTime");
            if (a == aTerminal)
                under << QStringLiteral("TfTerminal");
            QCOMPARE(box.Windows, under);
        }
        // Nothing half-done stays behind.
        QVERIFY(Main()->MdiArea->subWindowList().isEmpty());
        QVERIFY(!fProgress->isVisible());
        QCOMPARE(fConfig, nullptr);
        QCOMPARE(fErrorQueue, nullptr);
        if (a == aCatalog || a == aConfigRead || a == aErrorQueue) {
            QVERIFY(!failed.DialogShown);
            QVERIFY(!shown.Shown("TfCatalog") && !shown.Shown("TfConfig") &&
                    !shown.Shown("TfErrorQueue"));
        }
        if (a == aClockSet || a == aClockSync || a == aClockPoll || a == aTerminal) {
            QVERIFY(failed.StayedOpen);
            QVERIFY(failed.TimerRunning);
        }
        if (a == aClockPoll)
            QCOMPARE(failed.ClockAfter, failed.ClockBefore);
        if (a == aTerminal && f == fSilent)
            QCOMPARE(failed.Memo, QStringLiteral("*IDN?\n"));
        // A time-out or an I/O error does not close the port.
        QVERIFY(Bench->Connected());
        QVERIFY(Bench->Status().startsWith(QStringLiteral(" Připojen ")));
        Main()->UpdateActions();
        QVERIFY(Main()->actDisconnect->isEnabled());
        QVERIFY(Main()->actDownload->isEnabled());

        Recover(f);
        if (QTest::currentTestFailed())
            return;
        Bench->Sim().ClearReceivedLines();
        VerifyWorks(a, Run(a, [] {}));
    }
};

VARNIK_GUI_TEST_MAIN(TestFaults)
#include "test_faults.moc"
