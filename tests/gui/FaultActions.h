#pragma once
// The actions of the fault suite: each one run through the real main window as the operator runs
// it, with the fault armed just before the exchange that is to fail, what the run showed, and the
// check that an action did its work.

#include "FaultSupport.h"

#include "dialogs/uCatalog.h"
#include "dialogs/uConfiguration.h"
#include "dialogs/uDateTime.h"
#include "dialogs/uErrorQueue.h"
#include "dialogs/uTerminal.h"
#include "protocol/varnik.h"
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

inline const std::string CatalogQuery = ":DATA:CAT?";
inline const std::string RecordQuery = ":DATA:REC? 0,1";
inline const QString Refusal = QStringLiteral("-222,\"Data out of range\"");

// The operator's own line before the failure's message, where the action has one.
inline QString Prefix(TAction action) {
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

inline QString Title(TAction action) {
    return Prefix(action).isEmpty() ? QStringLiteral("Varnik") : QStringLiteral("Error");
}

// The command a refusal is aimed at.
inline std::string Refused(TAction action, TFault fault) {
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

inline bool HasLine(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

// Runs the actions on a bench.
class TFaultDriver {
public:
    explicit TFaultDriver(TFaultBench& bench) : Bench(&bench) {}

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
                // The poll goes on once the setting has ended, however it ended.
                WaitUntil([form] { return form->tGet->isActive(); }, 10000);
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
                run.TimerRunning = form->Listening();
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
                run.Rows = static_cast<int>(dataSet->Records().size());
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
            QCOMPARE(run.Rows, static_cast<int>(Bench->Card.size()));
            break;
        case aRecords: {
            const std::vector<TFSData>& samples = Bench->Card.at(0).Samples;
            QCOMPARE(run.Rows, static_cast<int>(samples.size()));
            QCOMPARE(run.Caption,
                     QStringLiteral("DataSet #0 (%1)")
                         .arg(QString::fromStdString(TimeStampToStr(samples.at(0).Time))));
            break;
        }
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

private:
    TFaultBench* Bench;
};
