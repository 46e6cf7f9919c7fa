// What arrives after a failed exchange: the rest of an answer that came too slowly for the read
// time-out, on a line paced at its baud rate, and the rest of a block left unread after a bad
// header. The exchanges that purge first (the block readers, the error queue, the erase) must
// drop it and work as if it had never come.

#include "FaultActions.h"

#include <memory>
#include <string>

namespace {

// Waits until nothing more arrives at the port for `quietMs`; returns the bytes waiting then.
uint32_t WaitForQuietLine(TComPort& port, int quietMs, int timeoutMs) {
    QElapsedTimer since;
    since.start();
    uint32_t waiting = port.InQueue();
    QElapsedTimer quiet;
    quiet.start();
    while (since.elapsed() < timeoutMs) {
        QTest::qWait(10);
        const uint32_t now = port.InQueue();
        if (now != waiting) {
            waiting = now;
            quiet.start();
        } else if (quiet.elapsed() >= quietMs) {
            break;
        }
    }
    return waiting;
}

std::vector<TCardRecording> Recordings(int count, int samples) {
    return std::vector<TCardRecording>(static_cast<size_t>(count), FaultRecording(samples));
}

} // namespace

class TestFaultsLate : public QObject {
    Q_OBJECT

    std::unique_ptr<TFaultBench> Bench;

    void Reconnect(int baudRate) {
        Bench->Main()->Disconnect();
        QVERIFY(WaitIdle(Bench->Main()));
        Bench->Main()->BaudRate = baudRate;
        Bench->Main()->Connect();
        QVERIFY(WaitIdle(Bench->Main()));
        QVERIFY(Bench->Connected());
    }

    void VerifyOneReport(const TRun& run, const QString& text) {
        QVERIFY(run.Finished);
        QCOMPARE(run.Reports.size(), size_t(1));
        QCOMPARE(run.Reports.front().Text, text);
        QVERIFY(!run.Reports.front().ProgressVisible);
        QCOMPARE(run.Reports.front().DataSetWindows, 0);
    }

private slots:
    void cleanup() {
        CancelModalSteps();
        Bench.reset();
        ProcessDeletes();
    }

    // The answer comes slower than the read time-out allows: the exchange fails, and the rest of
    // the answer keeps coming in after the report. The next run of the same exchange purges it.
    void lateAnswerIsDropped_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("baudRate");
        QTest::addColumn<int>("recordings");
        QTest::addColumn<int>("samples");
        // 20 entries of 60 bytes at 960 bytes a second: each entry takes 62 ms to come.
        QTest::newRow("catalog") << int(aCatalog) << 9600 << 20 << 1;
        // 16-byte samples at 240 bytes a second: 67 ms each.
        QTest::newRow("records") << int(aRecords) << 2400 << 1 << 20;
    }

    void lateAnswerIsDropped() {
        QFETCH(int, action);
        QFETCH(int, baudRate);
        QFETCH(int, recordings);
        QFETCH(int, samples);
        const auto a = static_cast<TAction>(action);
        TSimulatorOptions paced;
        paced.Pacing = true;
        Bench = std::make_unique<TFaultBench>(paced, 2000);
        Reconnect(baudRate);
        Bench->SetCard(Recordings(recordings, samples));
        TComPort& port = Bench->Main()->ComPort;

        TFaultDriver driver(*Bench);
        const TRun failed = driver.Run(a, [&] { port.ReadTimeout = 20; });
        VerifyOneReport(failed, Prefix(a) + ReadTimeOut);
        port.ReadTimeout = 2000;
        const uint32_t late = WaitForQuietLine(port, 300, 5000);
        QVERIFY2(late > 16, qPrintable(QString::number(late)));

        driver.VerifyWorks(a, driver.Run(a, [] {}));
    }

    // A bad header leaves the rest of the block unread; every exchange that starts with a purge
    // then works.
    void leftoverIsDropped_data() {
        QTest::addColumn<int>("next");
        QTest::newRow("catalog") << int(aCatalog);
        QTest::newRow("records") << int(aRecords);
        QTest::newRow("error queue") << int(aErrorQueue);
        QTest::newRow("erase") << int(aErase);
    }

    void leftoverIsDropped() {
        QFETCH(int, next);
        const auto n = static_cast<TAction>(next);
        Bench = std::make_unique<TFaultBench>();
        Bench->SetCard(Recordings(3, 10));
        {
            auto lock = Bench->Sim().Lock();
            Bench->Sim().Instrument().PushError("-100,\"Command error\"");
            Bench->Sim().Instrument().PushError("-200,\"Execution error\"");
        }
        TFaultDriver driver(*Bench);
        const TRun failed = driver.Run(aCatalog, [&] { driver.Arm(aCatalog, fBadHeader); });
        VerifyOneReport(failed, Prefix(aCatalog) + QStringLiteral("Neplatná hlavička bloku dat\n"));
        driver.Recover(fBadHeader);
        QVERIFY(WaitForQuietLine(Bench->Main()->ComPort, 50, 2000) > 0);

        const TRun run = driver.Run(n, [] {});
        driver.VerifyWorks(n, run);
        if (n == aErrorQueue)
            QCOMPARE(run.Rows, 2);
    }

    // A bad header on a large recording: the instrument goes on sending the block long after the
    // report, far more than the port holds, so one purge drops only what has come so far and the
    // next try reads the old block's bytes as its header. Each try purges what came meanwhile;
    // once the old block is through, the download works.
    void largeLeftover() {
        Bench = std::make_unique<TFaultBench>();
        Bench->SetCard({FaultRecording(60000)}); // 960,000 bytes
        TFaultDriver driver(*Bench);
        const TRun failed = driver.Run(aRecords, [&] { driver.Arm(aRecords, fBadHeader); });
        VerifyOneReport(failed, Prefix(aRecords) + QStringLiteral("Neplatná hlavička bloku dat\n"));
        driver.Recover(fBadHeader);

        // The instrument is still sending the failed block: the next download must wait it out
        // rather than read its tail as a header.
        const TRun again = driver.Run(aRecords, [] {});
        QCOMPARE(again.Reports.size(), size_t(0));
        driver.VerifyWorks(aRecords, again);
    }
};

VARNIK_GUI_TEST_MAIN(TestFaultsLate)
#include "faults_late_test.moc"
