// The error-queue dialog against the simulator: empty, three and ten entries (eight queries at
// most), lines kept as sent and decoded from Windows-1250, and a time-out that shows no dialog.

#include "support/GuiSim.h"

#include "dialogs/uErrorQueue.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

using TLines = std::vector<std::string>;

class TestErrorQueue : public QObject {
    Q_OBJECT

    std::unique_ptr<TVarnikOnSim> Env;

    // Replaces the whole queue under the simulator's lock. The first entry given is the first one
    // the instrument hands out.
    void Queue(const TLines& entries) {
        auto lock = Env->Lock();
        Env->Instrument().ErrorQueue.assign(entries.begin(), entries.end());
    }

    // Opens the dialog and returns the listed lines; `shown` tells whether it came up.
    QStringList Open(bool* shown = nullptr) {
        QStringList items;
        bool seen = false;
        // The checks inside the step run while the dialog is up: the global pointer must then
        // refer to it and the progress window must already be hidden. The lines are copied before
        // the button closes the dialog.
        WhenModal<TfErrorQueue>([&](TfErrorQueue* form) {
            seen = true;
            QCOMPARE(fErrorQueue, form);
            QVERIFY(!fProgress->isVisible());
            for (int i = 0; i < form->lbErrors->count(); ++i)
                items << form->lbErrors->item(i)->text();
            PressThroughWindow(form->bClose);
        });
        Env->Main->actErrorQueueExecute();
        WaitIdle(Env->Main);
        // An empty list alone could mean an empty queue or a dialog that never opened; this flag
        // tells the two apart.
        if (shown)
            *shown = seen;
        return items;
    }

    // Counts the queries for errors among the received lines, so the result covers the time since
    // they were last cleared.
    size_t Queries() const {
        size_t count = 0;
        for (const std::string& line : Env->Lines())
            count += line == ":SYST:ERR?";
        return count;
    }

private slots:
    void init() {
        Env = std::make_unique<TVarnikOnSim>();
        QVERIFY(Env->Connected());
        // The queue is emptied after connecting, so each test starts without entries that it did
        // not put there.
        Queue({});
        Env->Sim->ClearReceivedLines();
    }

    void cleanup() {
        // Pending steps refer to locals of the finished test, so they go before the window and the
        // simulator do.
        CancelModalSteps();
        Env.reset();
    }

    void emptyQueue() {
        bool shown = false;
        QCOMPARE(Open(&shown), QStringList());
        QVERIFY(shown);
        QCOMPARE(Env->Lines(), TLines{":SYST:ERR?"});
        QCOMPARE(fErrorQueue, nullptr);
    }

    void threeErrors() {
        Queue(
            {"-113,\"Undefined header\"", "-222,\"Data out of range\"", "-350,\"Queue overflow\""});
        QCOMPARE(Open(), QStringList({"-113,\"Undefined header\"", "-222,\"Data out of range\"",
                                      "-350,\"Queue overflow\""}));
        // One query for each of the three entries and a fourth that finds the queue empty and ends
        // the reading.
        QCOMPARE(Queries(), size_t(4));
    }

    void tenErrorsGiveEightQueries() {
        TLines ten;
        for (int i = 1; i <= 10; ++i)
            ten.push_back("-" + std::to_string(100 + i) + ",\"Error " + std::to_string(i) + "\"");
        Queue(ten);
        const QStringList first = Open();
        QCOMPARE(first.size(), 8);
        QCOMPARE(first.front(), QString("-101,\"Error 1\""));
        QCOMPARE(first.back(), QString("-108,\"Error 8\""));
        // Eight entries use up the limit of eight queries, so there is no closing query here. The
        // second opening needs three: two for the remaining entries and one that finds the end.
        QCOMPARE(Queries(), size_t(8));
        // The rest waits in the instrument for the next opening.
        Env->Sim->ClearReceivedLines();
        QCOMPARE(Open(), QStringList({"-109,\"Error 9\"", "-110,\"Error 10\""}));
        QCOMPARE(Queries(), size_t(3));
    }

    // Lines stand as the instrument sent them: a carriage return stays, the text is decoded from
    // Windows-1250, and a line whose code does not read is listed too.
    void linesAsSent() {
        // In Windows-1250 the bytes E8, 9E and 9D are č, ž and ť. The literal is split after \xE8
        // because the following "a" is a hexadecimal digit and would be taken into the escape.
        Queue({"-100,\"Command error\"\r",
               "-200,\"Chyba \xE8"
               "asu \x9Elu\x9D\"",
               "garbage", "+5,\"positive\""});
        QCOMPARE(Open(), QStringList({"-100,\"Command error\"\r", "-200,\"Chyba času žluť\"",
                                      "garbage", "+5,\"positive\""}));
    }

    void formAndEsc() {
        Queue({"-113,\"Undefined header\""});
        int result = -1;
        WhenModal<TfErrorQueue>([&](TfErrorQueue* form) {
            QCOMPARE(form->windowTitle(), QString("Chybová hlášení"));
            QCOMPARE(form->size(), QSize(422, 288));
            QCOMPARE(form->lbErrors->geometry(), QRect(6, 8, 410, 241));
            QCOMPARE(form->bClose->text(), QString("Zavřít"));
            QCOMPARE(form->lbErrors->visualItemRect(form->lbErrors->item(0)).height(), 13);
            QTest::keyClick(form->lbErrors, Qt::Key_Escape);
            // Read inside the step, while the form still exists. Esc closes this dialog as
            // accepted, and the start value -1 is neither of the standard results.
            result = form->result();
        });
        Env->Main->actErrorQueueExecute();
        QVERIFY(WaitIdle(Env->Main));
        QCOMPARE(result, int(QDialog::Accepted));
    }

    void timeOutShowsNoDialog() {
        // A shorter time-out keeps the test quick, as the silent instrument makes the read wait
        // for all of it.
        Env->Main->ComPort.ReadTimeout = 200;
        {
            auto lock = Env->Lock();
            Env->Instrument().Faults.Silent = true;
        }
        TShownWindows shown;
        const QString report =
            ReportAfter(Env->Main, [this] { Env->Main->actErrorQueueExecute(); });
        QVERIFY2(report.startsWith("ComPort Error 9998:"), qPrintable(report));
        // Gives a dialog opened late by a queued event the chance to appear before its absence is
        // checked.
        QTest::qWait(20);
        QVERIFY(!shown.Shown("TfErrorQueue"));
        QVERIFY(!fProgress->isVisible());
        QCOMPARE(fErrorQueue, nullptr);
    }
};

VARNIK_GUI_TEST_MAIN(TestErrorQueue)
#include "errorqueue_test.moc"
