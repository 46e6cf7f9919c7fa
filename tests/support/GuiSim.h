#pragma once
// For the Qt Test programs: the real main window connected to a simulator, and the means to drive
// the modal windows it opens (each step runs inside the window's own event loop).

#include "support/ModalReady.h"
#include "support/WaitIdle.h"

#include "app/Application.h"
#include "app/FileWorker.h"
#include "app/uMain.h"
#include "app/uProgress.h"
#include "simulator/Simulator.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The parent of the pending WhenModal steps.
inline QObject* ModalSteps() {
    static QObject* steps = new QObject(qApp);
    return steps;
}

// Drops the steps still waiting, so that none of them acts in the next test (call in cleanup()).
inline void CancelModalSteps() {
    qDeleteAll(ModalSteps()->children());
}

// Runs `step` on the first modal window of type T to come up, polling every 5 ms from the event
// loop that is running by then. A window that never comes fails the test after `timeoutMs`.
template <class T> void WhenModal(std::function<void(T*)> step, int timeoutMs = 10000) {
    auto* poll = new QTimer(ModalSteps());
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, step, since, timeoutMs] {
        if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget())) {
            if (!ReadyForKeys(window))
                return;
            poll->stop();
            poll->deleteLater();
            step(window);
            return;
        }
        if (since->elapsed() > timeoutMs) {
            poll->stop();
            poll->deleteLater();
            QTest::qFail(
                (std::string("no modal ") + T::staticMetaObject.className() + " came up").c_str(),
                __FILE__, __LINE__);
        }
    });
    poll->start(5);
}

// The text of the standard report (or any message box) that `start` leads to, answered with OK,
// once what it started has ended; empty when none came within `timeoutMs`.
inline QString ReportAfter(TfVarnik* main, const std::function<void()>& start,
                           int timeoutMs = 10000) {
    auto text = std::make_shared<QString>();
    auto seen = std::make_shared<bool>(false);
    WhenModal<QMessageBox>(
        [text, seen](QMessageBox* box) {
            *text = box->text();
            *seen = true;
            box->accept();
        },
        timeoutMs);
    start();
    if (!QTest::qWaitFor([seen] { return *seen; }, timeoutMs))
        return QString();
    WaitIdle(main);
    return *text;
}

// Closes any modal window left up for longer than `limitMs`, failing the test, so that a step
// that gave up early (a failed QCOMPARE returns from it) cannot hang the run.
class TModalWatchdog : public QObject {
public:
    explicit TModalWatchdog(int limitMs = 30000) : Limit(limitMs) {
        auto* tick = new QTimer(this);
        connect(tick, &QTimer::timeout, this, &TModalWatchdog::Check);
        tick->start(250);
    }

private:
    void Check() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != Watched) {
            Watched = modal;
            Since.start();
            return;
        }
        if (!modal || Since.elapsed() < Limit)
            return;
        QTest::qFail("a modal window was left up", __FILE__, __LINE__);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        Since.start();
    }

    int Limit;
    QPointer<QWidget> Watched;
    QElapsedTimer Since;
};

// Records the class of every window that is shown, to tell that a window never came up.
class TShownWindows : public QObject {
public:
    TShownWindows() { qApp->installEventFilter(this); }
    ~TShownWindows() override { qApp->removeEventFilter(this); }
    int Count(const char* className) const {
        int count = 0;
        for (const std::string& name : Names)
            count += name == className;
        return count;
    }
    bool Shown(const char* className) const { return Count(className) > 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            Names.push_back(watched->metaObject()->className());
        return false;
    }

private:
    std::vector<std::string> Names;
};

// Runs the event loop until the file worker has finished every job it was given, the slot that
// shows the result included; false when that took longer than `timeoutMs`.
inline bool WaitForFileJobs(TfVarnik& main, int timeoutMs = 60000) {
    QElapsedTimer since;
    since.start();
    while (main.FileWorker->Busy()) {
        if (since.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The main window with its own INI file, connected to a simulator that sends without pacing.
class TVarnikOnSim {
public:
    TVarnikOnSim() {
        TSimulatorOptions options;
        options.Pacing = false;
        Sim = std::make_unique<TSimulator>(options);
        Sim->Start();
        Main = new TfVarnik(IniDir.filePath(QStringLiteral("varnik.ini")));
        Progress = new TfProgress;
        fProgress = Progress;
        Main->PortName = Sim->SlavePath();
        Main->BaudRate = 460800;
        ConnectAndWait(Main);
    }
    ~TVarnikOnSim() {
        delete Progress;
        fProgress = nullptr;
        delete Main;
        fVarnik = nullptr;
        Sim.reset();
    }
    TVarnikOnSim(const TVarnikOnSim&) = delete;
    TVarnikOnSim& operator=(const TVarnikOnSim&) = delete;

    bool Connected() const { return Main->ComPort.Handle != InvalidHandle; }
    std::vector<std::string> Lines() const { return Sim->ReceivedLines(); }
    // The lines the instrument received before now. Queries answered over the same line prove
    // that everything sent before them has been read, where a fixed wait proves nothing; the
    // second read tells how many lines one read takes, to leave both off.
    std::vector<std::string> LinesBeforeRoundTrip() {
        auto readOnce = [this] {
            bool ended = false;
            Main->ReadTriggerConfig({},
                                    [&](std::exception_ptr, TTriggerSettings&) { ended = true; });
            return QTest::qWaitFor([&] { return ended; }, 30000);
        };
        WaitIdle(Main);
        if (!readOnce())
            return {};
        const size_t afterFirst = Lines().size();
        if (!readOnce())
            return {};
        std::vector<std::string> lines = Lines();
        const size_t one = lines.size() - afterFirst;
        lines.resize(afterFirst - one);
        return lines;
    }
    TInstrument& Instrument() { return Sim->Instrument(); }
    std::unique_lock<std::mutex> Lock() { return Sim->Lock(); }
    // From now on the instrument refuses the commands that start with `prefix`, with `error`.
    void Refuse(const std::string& prefix,
                const std::string& error = "-222,\"Data out of range\"") {
        auto lock = Lock();
        Instrument().Faults.RefuseCommand = prefix;
        Instrument().Faults.RefuseWith = error;
    }

    QTemporaryDir IniDir;
    std::unique_ptr<TSimulator> Sim;
    TfVarnik* Main = nullptr;
    TfProgress* Progress = nullptr;
};

// The test program's entry point, set up as the program's own: the point as decimal separator,
// and the application object whose standard report catches what leaves a handler.
#define VARNIK_GUI_TEST_MAIN(TestClass)                                                            \
    int main(int argc, char** argv) {                                                              \
        QLocale::setDefault(QLocale::c());                                                         \
        TApplication app(argc, argv);                                                              \
        std::setlocale(LC_NUMERIC, "C");                                                           \
        TModalWatchdog watchdog;                                                                   \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
