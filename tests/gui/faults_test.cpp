// The fault suite: every action that talks to the instrument, run through the real main window
// against a simulator that fails in each way a real instrument or line does (silent, a bad block
// header or length, a block cut short, no trailer, a refusal, an instrument that stops reading,
// an unplugged device). Each row checks the exact text the operator sees, that nothing else stays
// on the screen, that the port stays open, and that the next exchange works once the fault is
// gone (after "Odpojit", a new device and "Připojit" for the unplugged one).

#include "FaultActions.h"

#include <memory>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> ConfigQueries = {
    ":TRIG:SOUR?", ":TRIG:COUN?",     ":TRIG:TIM?",       ":TRIG:EXTR?",
    ":TRIG:EXTF?", ":TRIG:ALAR:LOW?", ":TRIG:ALAR:HIGH?", ":TRIG:ALAR:TINT?"};
// What "Nastavit" sends for the instrument's settings at start.
const std::vector<std::string> ConfigSettings = {
    ":TRIG:SOUR TIM", ":TRIG:COUN 100",       ":TRIG:TIM 1.00",        ":TRIG:EXTR 0",
    ":TRIG:EXTF 0",   ":TRIG:ALAR:LOW 2.000", ":TRIG:ALAR:HIGH 8.000", ":TRIG:ALAR:TINT 1.00"};

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

    std::unique_ptr<TFaultBench> Bench;

    TfVarnik* Main() const { return Bench->Main(); }

    void AddRow(const char* name, TAction action, TFault fault, const QString& message) {
        QTest::newRow(name) << int(action) << int(fault)
                            << (message.isNull() ? QString() : Prefix(action) + message);
    }

private slots:
    void init() {
        Bench = std::make_unique<TFaultBench>();
        QVERIFY(Bench->Connected());
        Bench->SetCard({FaultRecording(10), FaultRecording(5)});
    }

    void cleanup() {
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
        const QString badLength = QStringLiteral("'x12' is not a valid integer value");
        const QString noLength = QStringLiteral("'' is not a valid integer value");

        AddRow("catalog: silent", aCatalog, fSilent, ReadTimeOut);
        AddRow("catalog: stops reading", aCatalog, fStopReading, WriteTimeOut);
        AddRow("catalog: bad header", aCatalog, fBadHeader, badHeader);
        AddRow("catalog: bad length", aCatalog, fBadLength, badLength);
        AddRow("catalog: no length", aCatalog, fNoLength, noLength);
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

        AddRow("config read: silent", aConfigRead, fSilent, ReadTimeOut);
        AddRow("config read: stops reading", aConfigRead, fStopReading, WriteTimeOut);
        AddRow("config read: unplugged", aConfigRead, fUnplugged, WriteError);

        AddRow("config write: silent", aConfigWrite, fSilent, ReadTimeOut);
        AddRow("config write: stops reading", aConfigWrite, fStopReading, WriteTimeOut);
        AddRow("config write: refused", aConfigWrite, fRefuse, Refusal);
        AddRow("config write: unplugged", aConfigWrite, fUnplugged, WriteError);

        AddRow("clock set: silent", aClockSet, fSilent, ReadTimeOut);
        AddRow("clock set: stops reading", aClockSet, fStopReading, WriteTimeOut);
        AddRow("clock set: time refused", aClockSet, fRefuse, Refusal);
        AddRow("clock set: date refused", aClockSet, fRefuseDate, Refusal);
        AddRow("clock set: unplugged", aClockSet, fUnplugged, WriteError);

        AddRow("clock sync: silent", aClockSync, fSilent, ReadTimeOut);
        AddRow("clock sync: stops reading", aClockSync, fStopReading, WriteTimeOut);
        AddRow("clock sync: time refused", aClockSync, fRefuse, Refusal);
        AddRow("clock sync: date refused", aClockSync, fRefuseDate, Refusal);
        AddRow("clock sync: unplugged", aClockSync, fUnplugged, WriteError);

        AddRow("clock poll: silent", aClockPoll, fSilent, QString());
        AddRow("clock poll: stops reading", aClockPoll, fStopReading, QString());
        AddRow("clock poll: unplugged", aClockPoll, fUnplugged, QString());

        AddRow("error queue: silent", aErrorQueue, fSilent, ReadTimeOut);
        AddRow("error queue: stops reading", aErrorQueue, fStopReading, WriteTimeOut);
        AddRow("error queue: unplugged", aErrorQueue, fUnplugged, WriteError);

        const TAction acknowledged[] = {aStore, aRecall, aInit, aAbort, aErase};
        const char* names[] = {"store", "recall", "init", "abort", "erase"};
        for (size_t i = 0; i < std::size(acknowledged); ++i) {
            const std::string name = names[i];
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

        TFaultDriver driver(*Bench);
        const TRun failed = driver.Run(a, [&] { driver.Arm(a, f); });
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
        // The rest of a broken answer may still be arriving; once it is through, the instrument's
        // commands are usable again.
        QTRY_VERIFY((Main()->UpdateActions(), Main()->actDownload->isEnabled()));

        driver.Recover(f);
        if (QTest::currentTestFailed())
            return;
        Bench->Sim().ClearReceivedLines();
        driver.VerifyWorks(a, driver.Run(a, [] {}));
    }

    // Each of the eight set commands refused in turn: the report shows the instrument's line,
    // the commands before it have gone out, and none after it.
    void configRefusals_data() {
        QTest::addColumn<int>("refused");
        for (size_t i = 0; i < ConfigSettings.size(); ++i)
            QTest::newRow(ConfigSettings[i].c_str()) << static_cast<int>(i);
    }

    void configRefusals() {
        QFETCH(int, refused);
        const std::string& setting = ConfigSettings.at(static_cast<size_t>(refused));
        Bench->Sim().ClearReceivedLines();
        TFaultDriver driver(*Bench);
        const TRun run = driver.Run(aConfigWrite, [&] {
            auto lock = Bench->Sim().Lock();
            Bench->Sim().Instrument().Faults.RefuseCommand =
                setting.substr(0, setting.find(' ') + 1);
            Bench->Sim().Instrument().Faults.RefuseWith = "-221,\"Settings conflict\"";
        });
        QCOMPARE(run.Reports.size(), size_t(1));
        QCOMPARE(run.Reports.front().Title, QStringLiteral("Varnik"));
        QCOMPARE(run.Reports.front().Text, QStringLiteral("-221,\"Settings conflict\""));
        std::vector<std::string> sent = ConfigQueries;
        sent.insert(sent.end(), ConfigSettings.begin(), ConfigSettings.begin() + refused + 1);
        QCOMPARE(Bench->Sim().ReceivedLines(), sent);
        QCOMPARE(fConfig, nullptr);
        QVERIFY(Bench->Connected());
    }
};

VARNIK_GUI_TEST_MAIN(TestFaults)
#include "faults_test.moc"
