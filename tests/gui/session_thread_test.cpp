// The exchanges run on the session thread while the main window waits in a loop of its own: the
// window keeps painting and its timers run, but no user input reaches it or its dialogs, so no
// second exchange starts; and a download cancelled with Esc closes its window without a message.

#include "FaultSupport.h"
#include "session/InstrumentSession.h"
#include "support/GuiSim.h"

#include "dialogs/uCatalog.h"
#include "recordings/ReportView.h"
#include "recordings/WheelSelection.h"
#include "recordings/uDataSet.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using namespace std::chrono;

// A slow instrument: each answer byte takes `Delay` of real time; every acknowledgement is a lone
// line feed. Entering a read or write while another is under way is an overlap.
class TSlowLine : public ILine {
public:
    uint32_t Read(void* buffer, uint32_t count) override {
        TInside inside(*this);
        Sleep(Delay);
        std::memset(buffer, '\n', count);
        return count;
    }
    uint32_t Write(const void*, uint32_t count) override {
        TInside inside(*this);
        ++Writes;
        return count;
    }
    bool Purge(bool, bool) override { return true; }
    uint32_t InQueue() override { return 0; }
    uint32_t ReadTimeoutMs() const override { return 10000; }

    milliseconds Delay{300};
    std::atomic<int> Writes{0}, Overlaps{0};

private:
    struct TInside {
        explicit TInside(TSlowLine& line) : Line(line) {
            if (Line.Busy.fetch_add(1) != 0)
                ++Line.Overlaps;
        }
        ~TInside() { --Line.Busy; }
        TSlowLine& Line;
    };
    std::atomic<int> Busy{0};
};

// Counts what reaches a widget.
class TInputCounter : public QObject {
public:
    explicit TInputCounter(QObject* target) { target->installEventFilter(this); }
    int Keys = 0, Clicks = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        Keys += event->type() == QEvent::KeyPress;
        Clicks += event->type() == QEvent::MouseButtonPress;
        return false;
    }
};

TCardRecording Counting(size_t samples) {
    TCardRecording recording;
    recording.Settings = TInstrument::DefaultTrigger();
    recording.Samples.resize(samples);
    for (size_t i = 0; i < samples; ++i)
        recording.Samples[i].AnalogIn = static_cast<float>(i);
    return recording;
}

} // namespace

class TestSessionThread : public QObject {
    Q_OBJECT

    QTemporaryDir IniDir;

private slots:
    void cleanup() { CancelModalSteps(); }

    // While :INIT waits for its slow answer, keys and clicks aimed at the main window and its tool
    // bar are held back, timers run, and a second exchange asked for by a timer waits its turn.
    void holdsInputAndRunsOneExchangeAtATime() {
        TSlowLine line;
        TfVarnik window(IniDir.filePath(QStringLiteral("slow.ini")), nullptr, &line);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.Connect();
        window.UpdateActions();
        QVERIFY(window.actDownload->isEnabled());
        TInputCounter onWindow(&window), onMdi(window.MdiArea);

        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        int writesWhileHeld = -1;
        QTimer::singleShot(100, &window, [&] {
            QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
            QTest::keyClick(window.MdiArea, Qt::Key_D, Qt::ControlModifier);
            QTest::mouseClick(window.MdiArea->viewport(), Qt::LeftButton);
            writesWhileHeld = line.Writes;
        });
        bool secondDone = false;
        QTimer::singleShot(150, &window, [&] {
            window.AbortAcquisition();
            secondDone = true;
        });
        QElapsedTimer clock;
        clock.start();
        window.StartAcquisition();
        const qint64 took = clock.elapsed();

        QCOMPARE(writesWhileHeld, 1);
        QCOMPARE(onWindow.Keys + onMdi.Keys, 0);
        QCOMPARE(onMdi.Clicks, 0);
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks))); // the loop ran all along
        QVERIFY(took >= 250);
        QTRY_VERIFY(secondDone);
        QCOMPARE(line.Writes.load(), 2);
        QCOMPARE(line.Overlaps.load(), 0);
        // No catalog came up: Ctrl+D never reached the window.
        QCOMPARE(window.MdiArea->subWindowList().size(), 0);

        // Once the exchanges are over, input reaches the window again.
        QTest::keyClick(window.MdiArea, Qt::Key_A);
        QCOMPARE(onMdi.Keys, 1);
    }

    // Esc in the progress window ends a paced download within a moment: the progress window and
    // the new dataset window close, no message box comes, the rest of the block is waited out
    // with the status bar saying so, and the same recording comes whole the next time.
    void escCancelsADownloadSilently() {
        TSimulatorOptions options;
        TSimulator sim(options); // paced at the line rate
        sim.Start();
        {
            auto lock = sim.Lock();
            sim.Instrument().Card = {Counting(60'000)};
        }
        auto* window = new TfVarnik(IniDir.filePath(QStringLiteral("paced.ini")));
        auto* progress = new TfProgress;
        window->PortName = sim.SlavePath();
        window->BaudRate = 4'000'000; // the block takes about 2.4 s
        window->show();
        window->Connect();
        QVERIFY(window->Session->Connected());

        TShownWindows shown;
        auto pick = [] {
            WhenModal<TfCatalog>([](TfCatalog* form) {
                SelectRow(*form->lView, 0);
                form->bOk->click();
            });
        };
        qint64 closedAfter = -1;
        bool settlingShown = false, downloadDisabled = false;
        QElapsedTimer sinceEsc;
        // Esc once the samples are coming: the progress window shows the download's caption and
        // its bar has moved.
        QTimer watch;
        connect(&watch, &QTimer::timeout, progress, [&] {
            if (!progress->isVisible() ||
                progress->windowTitle() != QStringLiteral("Načítám data") ||
                progress->pgBar->value() <= 0)
                return;
            watch.stop();
            QVERIFY(progress->btnCancel->isVisible());
            QCOMPARE(progress->btnCancel->text(), QStringLiteral("Přerušit"));
            sinceEsc.start();
            QTest::keyClick(progress, Qt::Key_Escape);
        });
        watch.start(10);
        pick();
        window->actDownloadExecute();
        closedAfter = sinceEsc.elapsed();
        QVERIFY(!progress->isVisible());
        QVERIFY2(closedAfter < 1000, qPrintable(QString::number(closedAfter)));
        ProcessDeletes();
        QCOMPARE(window->MdiArea->subWindowList().size(), 0);
        QVERIFY(!shown.Shown("QMessageBox"));

        // The instrument sends on; meanwhile the status bar says so and no command may go out.
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QLabel*>(QStringLiteral("stSettling")), 2000);
        auto* word = window->findChild<QLabel*>(QStringLiteral("stSettling"));
        settlingShown = word->isVisible();
        window->UpdateActions();
        downloadDisabled = !window->actDownload->isEnabled();
        QVERIFY(window->actDisconnect->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!word->isVisible(), 10000);
        QVERIFY(settlingShown);
        QVERIFY(downloadDisabled);
        window->UpdateActions();
        QVERIFY(window->actDownload->isEnabled());

        pick();
        window->actDownloadExecute();
        ProcessDeletes();
        QCOMPARE(window->MdiArea->subWindowList().size(), 1);
        auto* dataSet =
            qobject_cast<TfDataSet*>(window->MdiArea->subWindowList().first()->widget());
        QVERIFY(dataSet);
        QCOMPARE(dataSet->Records().size(), size_t(60'000));
        for (size_t i = 0; i < dataSet->Records().size(); i += 997)
            QCOMPARE(dataSet->Records()[i].AnalogIn, static_cast<float>(i));
        QVERIFY(!shown.Shown("QMessageBox"));
        delete progress;
        delete window;
    }
};

VARNIK_GUI_TEST_MAIN(TestSessionThread)
#include "session_thread_test.moc"
