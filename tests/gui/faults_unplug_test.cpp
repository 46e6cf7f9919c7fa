// The unplugged port end to end: the device vanishes in the middle of a large download and the
// operator gets the port's I/O error at once, not after the read time-out; "Odpojit" still works,
// "Připojit" reports the missing device, and once a device is plugged in again under the same
// name "Připojit" and the download work without restarting the program. Also the ways a connect
// fails: a device another program holds, a name that is no terminal, and the options dialog
// confirmed with nothing chosen.

#include "FaultActions.h"

#include "dialogs/uOptions.h"
#include "serial/uComPort.h"
#include "simulator/DemoCard.h"

#include <QFile>
#include <QToolButton>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

// Notes from a thread of its own the moment the simulator's device vanishes, since the program's
// thread is busy reading then.
class TVanishWatch {
public:
    explicit TVanishWatch(const TSimulator& sim)
        : Thread([this, &sim] {
              while (!Stop) {
                  if (sim.Vanished()) {
                      At = TSteadyClock::now();
                      Seen = true;
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          }) {}
    ~TVanishWatch() {
        Stop = true;
        Thread.join();
    }
    TVanishWatch(const TVanishWatch&) = delete;
    TVanishWatch& operator=(const TVanishWatch&) = delete;

    std::atomic<bool> Stop{false};
    std::atomic<bool> Seen{false};
    TSteadyClock::time_point At; // written before Seen

private:
    std::thread Thread;
};

// The connect box: the port, the port's message, and the system's reason when it gave one.
QString ConnectFailure(const std::string& name, int code, int error) {
    QString text = QStringLiteral("Nelze se připojit k portu ") + QString::fromStdString(name) +
                   "\n" + QString::fromStdString(EComPort(code).Message);
    if (error != 0)
        text += "\n" + QString::fromLocal8Bit(std::strerror(error));
    return text;
}

} // namespace

class TestFaultsUnplug : public QObject {
    Q_OBJECT

    std::unique_ptr<TFaultBench> Bench;

    // "Připojit" or "Odpojit", whichever the first tool button shows, clicked; the reports it
    // brought up.
    std::vector<TBox> ClickConnectButton() {
        TBoxRecorder recorder(Bench->Main());
        Bench->Main()->UpdateActions();
        QTest::mouseClick(Bench->Main()->tbConnect, Qt::LeftButton);
        WaitIdle(Bench->Main());
        return recorder.Reports();
    }

private slots:
    void cleanup() {
        CancelModalSteps();
        Bench.reset();
        ProcessDeletes();
    }

    void vanishMidTransfer() {
        // The default read time-out: a vanished device must not wait it out.
        Bench = std::make_unique<TFaultBench>(TFaultBench::Unpaced(), 10000);
        const TCardRecording sine = BuildDemoCard().at(1);
        QVERIFY(sine.Samples.size() > 100000);
        Bench->SetCard({sine});
        TfVarnik* main = Bench->Main();
        const std::string connected =
            " Připojen " + Bench->LinkPath + " 460800bit/s (8 data bit/1 stop bit)";
        QCOMPARE(Bench->Status().toStdString(), connected);

        TFaultDriver driver(*Bench);
        TRun run;
        TSteadyClock::time_point vanished;
        {
            TVanishWatch watch(Bench->Sim());
            run = driver.Run(aRecords, [this] {
                auto lock = Bench->Sim().Lock();
                Bench->Sim().Instrument().Faults.VanishAfterBytes = 1000000; // of 1.92 MB
            });
            QVERIFY(watch.Seen);
            vanished = watch.At;
        }
        QVERIFY(run.Finished);
        QCOMPARE(run.Reports.size(), size_t(1));
        const TBox& box = run.Reports.front();
        QCOMPARE(box.Title, QStringLiteral("Error"));
        QCOMPARE(box.Text, QStringLiteral("Nelze načíst data\n") + ReadError);
        QCOMPARE(box.Format, Qt::PlainText);
        QVERIFY(!box.ProgressVisible);
        QCOMPARE(box.DataSetWindows, 0);
        const auto delay =
            std::chrono::duration_cast<std::chrono::milliseconds>(box.At - vanished).count();
        qInfo("the report came %lld ms after the device vanished (read time-out %u ms)",
              static_cast<long long>(delay), main->ComPort.ReadTimeout);
        QVERIFY2(delay < 2000, qPrintable(QString::number(delay)));
        QVERIFY(main->MdiArea->subWindowList().isEmpty());

        // The port stays open until the operator closes it.
        QVERIFY(Bench->Connected());
        QCOMPARE(Bench->Status().toStdString(), connected);
        QCOMPARE(main->tbConnect->defaultAction(), main->actDisconnect);
        QCOMPARE(ClickConnectButton().size(), size_t(0));
        QVERIFY(!Bench->Connected());
        QCOMPARE(Bench->Status(), QStringLiteral(" Odpojen"));
        QCOMPARE(main->tbConnect->defaultAction(), main->actConnect);

        // Nothing under that name now.
        std::vector<TBox> reports = ClickConnectButton();
        QCOMPARE(reports.size(), size_t(1));
        QCOMPARE(reports.front().Title, QStringLiteral("Error"));
        QCOMPARE(reports.front().Text, ConnectFailure(Bench->LinkPath, 9991, ENOENT));
        QVERIFY(!Bench->Connected());
        QCOMPARE(Bench->Status(), QStringLiteral(" Odpojen"));
        QCOMPARE(main->tbConnect->defaultAction(), main->actConnect);

        // Plugged in again: the same program connects and downloads.
        Bench->Replug();
        QCOMPARE(ClickConnectButton().size(), size_t(0));
        QVERIFY(Bench->Connected());
        QCOMPARE(Bench->Status().toStdString(), connected);
        QCOMPARE(main->tbConnect->defaultAction(), main->actDisconnect);
        driver.VerifyWorks(aRecords, driver.Run(aRecords, [] {}));
    }

    // Unplugged while the terminal receives a block: what came is shown, the ticks report
    // nothing (they read only what waits), and the next line sent reports the write error; the
    // terminal stays open and its timer runs on.
    void vanishWhileTheTerminalReceives() {
        Bench = std::make_unique<TFaultBench>(TFaultBench::Unpaced(), 10000);
        Bench->SetCard({FaultRecording(10)});
        {
            auto lock = Bench->Sim().Lock();
            Bench->Sim().Instrument().Faults.VanishAfterBytes = 70;
        }
        QString received;
        bool vanished = false, stayedOpen = false, timerRunning = false;
        std::vector<TBox> whileReceiving, afterSending;
        WhenModal<TfTerminal>([&](TfTerminal* form) {
            TBoxRecorder recorder(Bench->Main());
            QTest::keyClicks(form->mData, QStringLiteral(":DATA:REC? 0,1"));
            QTest::keyClick(form->mData, Qt::Key_Return);
            vanished = WaitUntil([this] { return Bench->Sim().Vanished(); }, 5000);
            QTest::qWait(300); // thirty ticks
            received = form->mData->toPlainText();
            whileReceiving = recorder.Reports();
            QTest::keyClicks(form->mData, QStringLiteral("*IDN?"));
            QTest::keyClick(form->mData, Qt::Key_Return);
            WaitUntil([&] { return !recorder.Reports().empty(); }, 2000);
            QTest::qWait(50);
            afterSending = recorder.Reports();
            stayedOpen = form->isVisible();
            timerRunning = form->Listening();
            form->close();
        });
        QVERIFY(Trigger(Bench->Main()->actTerminal));
        QVERIFY(vanished);
        QVERIFY2(received.startsWith(QStringLiteral(":DATA:REC? 0,1\n#3160")),
                 qPrintable(received));
        QCOMPARE(whileReceiving.size(), size_t(0));
        QCOMPARE(afterSending.size(), size_t(1));
        QCOMPARE(afterSending.front().Title, QStringLiteral("Varnik"));
        QCOMPARE(afterSending.front().Text, WriteError);
        QCOMPARE(afterSending.front().Windows, QStringList{QStringLiteral("TfTerminal")});
        QVERIFY(stayedOpen);
        QVERIFY(timerRunning);
        QVERIFY(Bench->Connected());
    }

    // Unplugged while the port is idle: the next exchange fails at once with the write error.
    void vanishWhileIdle() {
        Bench = std::make_unique<TFaultBench>(TFaultBench::Unpaced(), 10000);
        Bench->SetCard({FaultRecording(10)});
        Bench->Sim().Vanish();
        TFaultDriver driver(*Bench);
        const auto start = TSteadyClock::now();
        const TRun run = driver.Run(aCatalog, [] {});
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(TSteadyClock::now() - start);
        QCOMPARE(run.Reports.size(), size_t(1));
        QCOMPARE(run.Reports.front().Text,
                 QStringLiteral("Nelze načíst seznam záznamů\n") + WriteError);
        QVERIFY2(took.count() < 2000, qPrintable(QString::number(took.count())));
        QVERIFY(!run.DialogShown);
    }

    void connectFailures_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("error");
        QTest::newRow("held by another program") << "held" << 9991 << EBUSY;
        QTest::newRow("not a terminal") << "file" << 9993 << ENOTTY;
        // Refused by the port itself, not by a system call: nothing more to say.
        QTest::newRow("rate refused") << "rate" << 9995 << 0;
        QTest::newRow("negative rate") << "negative rate" << 9995 << 0;
    }

    void connectFailures() {
        QFETCH(QString, kind);
        QFETCH(int, code);
        QFETCH(int, error);
        Bench = std::make_unique<TFaultBench>();
        Bench->Main()->Disconnect();
        QVERIFY(WaitIdle(Bench->Main()));
        TComPort other;
        std::string name = Bench->LinkPath;
        if (kind == "held") {
            other.Open(name);
        } else if (kind == "rate") {
            Bench->Main()->BaudRate = 0; // opens, then the line settings are refused
        } else if (kind == "negative rate") {
            Bench->Main()->BaudRate = -1;
        } else {
            name = Bench->LinkDir.filePath(QStringLiteral("plain file")).toStdString();
            QFile file(QString::fromStdString(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        Bench->Main()->PortName = name;

        const std::vector<TBox> reports = ClickConnectButton();
        QCOMPARE(reports.size(), size_t(1));
        QCOMPARE(reports.front().Title, QStringLiteral("Error"));
        QCOMPARE(reports.front().Text, ConnectFailure(name, code, error));
        QCOMPARE(reports.front().Format, Qt::PlainText);
        QVERIFY(!Bench->Connected());
        QCOMPARE(Bench->Status(), QStringLiteral(" Odpojen"));

        // The failed attempt holds nothing: the name can be claimed (and fails only for being no
        // terminal), and the right device connects at once.
        other.Close();
        int again = 0;
        try {
            other.Open(name);
        } catch (const EComPort& e) {
            again = e.ErrorCode;
        }
        QCOMPARE(again, kind == "file" ? 9993 : 0);
        other.Close();
        Bench->Main()->PortName = Bench->LinkPath;
        Bench->Main()->BaudRate = 460800;
        QCOMPARE(ClickConnectButton().size(), size_t(0));
        QVERIFY(Bench->Connected());
    }

    // Ok with neither a port nor a rate chosen: the rate fails its conversion in the standard
    // report, the empty port is kept, and connecting to it reports the missing device.
    void optionsWithNothingChosen() {
        Bench = std::make_unique<TFaultBench>();
        TfVarnik* main = Bench->Main();
        main->Disconnect();
        QVERIFY(WaitIdle(main));
        main->PortName = "COM12";
        main->BaudRate = 4800;
        WhenModal<TfOptions>([](TfOptions* form) { form->btnOk->click(); });
        std::vector<TBox> reports;
        {
            TBoxRecorder recorder(main);
            QVERIFY(Trigger(main->actPortOptions));
            reports = recorder.Reports();
        }
        QCOMPARE(reports.size(), size_t(1));
        QCOMPARE(reports.front().Title, QStringLiteral("Varnik"));
        QCOMPARE(reports.front().Text, QStringLiteral("'' is not a valid integer value"));
        QCOMPARE(main->PortName, std::string());
        QCOMPARE(main->BaudRate, 4800);

        reports = ClickConnectButton();
        QCOMPARE(reports.size(), size_t(1));
        QCOMPARE(reports.front().Text, ConnectFailure("", 9991, ENOENT));
        QVERIFY(!Bench->Connected());
        QCOMPARE(Bench->Status(), QStringLiteral(" Odpojen"));
    }
};

VARNIK_GUI_TEST_MAIN(TestFaultsUnplug)
#include "faults_unplug_test.moc"
