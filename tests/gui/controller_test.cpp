// The instrument controller: exchanges run one at a time on the session thread while the windows
// take input as usual, only the instrument's actions waiting; the progress window's "Přerušit" by
// mouse, keyboard, Esc and close box keeps what a download received; a button held down across
// the start of an exchange, a timer's box and a close during an exchange.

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
#include <QSettings>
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

class TestController : public QObject {
    Q_OBJECT

    QTemporaryDir IniDir;

    // A main window on a slow line, connected and shown.
    std::unique_ptr<TfVarnik> SlowWindow(TSlowLine& line, const char* ini) {
        auto window =
            std::make_unique<TfVarnik>(IniDir.filePath(QLatin1String(ini)), nullptr, &line);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()) || !ConnectAndWait(window.get()))
            return nullptr;
        window->UpdateActions();
        return window;
    }

private slots:
    void cleanup() { CancelModalSteps(); }

    // While :INIT waits for its slow answer the handler has returned, keys and clicks reach the
    // windows, the instrument's actions are disabled with the status bar saying why, and a second
    // exchange asked for by a timer waits its turn.
    void oneExchangeAtATimeWhileInputReachesTheWindows() {
        TSlowLine line;
        auto window = SlowWindow(line, "slow.ini");
        QVERIFY(window);
        QVERIFY(window->actDownload->isEnabled());
        TInputCounter onMdi(window->MdiArea);

        QElapsedTimer clock;
        clock.start();
        window->StartAcquisition();
        QVERIFY(clock.elapsed() < 100); // the handler did not wait
        QVERIFY(window->Controller().Busy());
        QVERIFY(!window->actDownload->isEnabled());
        QVERIFY(!window->actTerminal->isEnabled());
        QVERIFY(window->actFileOpen->isEnabled());
        QVERIFY(window->actDisconnect->isEnabled());
        auto* busy = window->findChild<QLabel*>(QStringLiteral("stBusy"));
        QVERIFY(busy && busy->isVisible());

        bool secondDone = false;
        window->AbortAcquisition([&](std::exception_ptr failure) {
            QVERIFY(!failure);
            secondDone = true;
        });
        QTest::keyClick(window->MdiArea, Qt::Key_A);
        QTest::mouseClick(window->MdiArea->viewport(), Qt::LeftButton);
        QTest::keyClick(window.get(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(onMdi.Keys, 1);
        QCOMPARE(onMdi.Clicks, 1);
        QTRY_VERIFY_WITH_TIMEOUT(secondDone, 5000);
        QVERIFY(clock.elapsed() >= 500); // two slow answers, one after the other
        QVERIFY(WaitIdle(window.get()));
        QCOMPARE(line.Writes.load(), 2);
        QCOMPARE(line.Overlaps.load(), 0);
        // Ctrl+D found the download disabled: no catalog was read, no window came.
        QCOMPARE(window->MdiArea->subWindowList().size(), 0);
        QVERIFY(!busy->isVisible());
        QVERIFY(window->actDownload->isEnabled());
    }

    // A tool button pressed before an exchange and let go during it starts nothing: its action
    // is disabled by then.
    void buttonPressedBeforeAndReleasedDuringStartsNothing() {
        TSlowLine line;
        auto window = SlowWindow(line, "press.ini");
        QVERIFY(window);
        auto* button = window->findChild<QToolButton*>(QStringLiteral("tbTerminal"));
        QVERIFY(button && button->isEnabled());
        TShownWindows shown;
        QTest::mousePress(button, Qt::LeftButton);
        window->StartAcquisition();
        QTest::mouseRelease(button, Qt::LeftButton);
        QVERIFY(WaitIdle(window.get()));
        QTest::qWait(50); // a terminal would have come up from the release at once
        QVERIFY(!shown.Shown("TfTerminal"));
        QCOMPARE(line.Writes.load(), 1);
    }

    // A box that a timer opens during an exchange answers its OK (pressed through the window
    // system), and goes before the exchange ends.
    void timersBoxCanBeDismissedDuringAnExchange() {
        TSlowLine line;
        line.Delay = milliseconds(1500);
        auto window = SlowWindow(line, "box.ini");
        QVERIFY(window);
        bool boxEnded = false, exchangeEnded = false;
        QTimer::singleShot(50, window.get(), [&] {
            QMessageBox box(QMessageBox::Information, QStringLiteral("Varnik"),
                            QStringLiteral("Zpráva"), QMessageBox::Ok, window.get());
            QTimer::singleShot(100, &box, [&box] {
                QAbstractButton* ok = box.button(QMessageBox::Ok);
                QTest::mouseClick(box.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  ok->mapTo(&box, ok->rect().center()));
            });
            box.exec();
            boxEnded = true;
            QVERIFY(!exchangeEnded);
        });
        window->StartAcquisition([&](std::exception_ptr) { exchangeEnded = true; });
        QTRY_VERIFY_WITH_TIMEOUT(boxEnded, 1400);
        QTRY_VERIFY_WITH_TIMEOUT(exchangeEnded, 5000);
    }

    // Closing the main window during an exchange closes it at once, with the INI written; the
    // exchange is dropped.
    void closeDuringAnExchangeClosesTheWindow() {
        TSlowLine line;
        line.Delay = milliseconds(2000);
        const QString ini = IniDir.filePath(QStringLiteral("close.ini"));
        QFile::remove(ini);
        auto window = SlowWindow(line, "close.ini");
        QVERIFY(window);
        window->StartAcquisition();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
        QVERIFY(QFile::exists(ini));
        window.reset(); // joins the session thread
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }

    // "Přerušit" ends a paced download within a moment however it is pressed: the progress
    // window goes, no message box comes, the samples that arrived stay in the window with its
    // caption marked incomplete; the rest of the block is waited out with the status bar saying
    // so, and the same recording then comes whole.
    void cancelKeepsWhatArrived_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("mouse") << "mouse";
        QTest::newRow("space") << "space";
        QTest::newRow("enter") << "enter";
        QTest::newRow("esc") << "esc";
        QTest::newRow("close box") << "close";
    }
    void cancelKeepsWhatArrived() {
        QFETCH(QString, how);
        TSimulatorOptions options;
        TSimulator sim(options); // paced at the line rate
        sim.Start();
        {
            auto lock = sim.Lock();
            sim.Instrument().Card = {Counting(60'000)};
        }
        auto window = std::make_unique<TfVarnik>(IniDir.filePath(QStringLiteral("paced.ini")));
        auto progress = std::make_unique<TfProgress>();
        window->PortName = sim.SlavePath();
        window->BaudRate = 4'000'000; // the block takes about 2.4 s
        window->show();
        QVERIFY(ConnectAndWait(window.get()));

        TShownWindows shown;
        auto pick = [] {
            WhenModal<TfCatalog>([](TfCatalog* form) {
                SelectRow(*form->lView, 0);
                form->bOk->click();
            });
        };
        pick();
        window->actDownloadExecute();
        QTRY_VERIFY_WITH_TIMEOUT(progress->isVisible() &&
                                     progress->windowTitle() == QStringLiteral("Načítám data") &&
                                     progress->pgBar->value() > 0,
                                 10000);
        QVERIFY(progress->btnCancel->isVisible());
        QCOMPARE(progress->btnCancel->text(), QStringLiteral("Přerušit"));
        QVERIFY(progress->findChild<QLabel*>(QStringLiteral("lCount"))->isVisible());
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        QPushButton* button = progress->btnCancel;
        if (how == "mouse") {
            QTest::mouseClick(progress->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              button->geometry().center());
        } else if (how == "space" || how == "enter") {
            button->setFocus();
            QTest::keyClick(button, how == "space" ? Qt::Key_Space : Qt::Key_Return);
        } else if (how == "esc") {
            QTest::keyClick(progress.get(), Qt::Key_Escape);
        } else {
            progress->close();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!progress->isVisible(), 500);
        QVERIFY2(sinceCancel.elapsed() < 500, qPrintable(QString::number(sinceCancel.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(!window->Controller().Busy(), 1000);
        ProcessDeletes();
        QCOMPARE(window->MdiArea->subWindowList().size(), 1);
        auto* kept = qobject_cast<TfDataSet*>(window->MdiArea->subWindowList().first()->widget());
        QVERIFY(kept);
        const size_t received = kept->Records().size();
        QVERIFY2(received > 0 && received < 60'000, qPrintable(QString::number(received)));
        for (size_t i = 0; i < received; i += 97)
            QCOMPARE(kept->Records()[i].AnalogIn, static_cast<float>(i));
        QVERIFY2(kept->windowTitle().endsWith(
                     QStringLiteral(" – neúplný, %1 z 60000 vzorků").arg(received)),
                 qPrintable(kept->windowTitle()));
        QVERIFY(!shown.Shown("QMessageBox"));

        // The instrument sends on; meanwhile the status bar says so and no command may go out.
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QLabel*>(QStringLiteral("stSettling")), 2000);
        auto* word = window->findChild<QLabel*>(QStringLiteral("stSettling"));
        const bool settlingShown = word->isVisible();
        window->UpdateActions();
        const bool downloadDisabled = !window->actDownload->isEnabled();
        QVERIFY(window->actDisconnect->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!word->isVisible(), 30000);
        QVERIFY(settlingShown);
        QVERIFY(downloadDisabled);
        window->UpdateActions();
        QVERIFY(window->actDownload->isEnabled());

        pick();
        window->actDownloadExecute();
        QVERIFY(WaitIdle(window.get()));
        ProcessDeletes();
        QCOMPARE(window->MdiArea->subWindowList().size(), 2);
        auto* whole = qobject_cast<TfDataSet*>(window->MdiArea->subWindowList().last()->widget());
        QVERIFY(whole && whole != kept);
        QCOMPARE(whole->Records().size(), size_t(60'000));
        for (size_t i = 0; i < whole->Records().size(); i += 997)
            QCOMPARE(whole->Records()[i].AnalogIn, static_cast<float>(i));
        QVERIFY(!whole->windowTitle().contains(QStringLiteral("neúplný")));
        QVERIFY(!shown.Shown("QMessageBox"));
    }
};

VARNIK_GUI_TEST_MAIN(TestController)
#include "controller_test.moc"
