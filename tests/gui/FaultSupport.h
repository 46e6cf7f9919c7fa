#pragma once
// The fault suite's bench: the real main window connected, through a symbolic link, to a
// simulator that can be unplugged and plugged in again; a recorder of every message box with what
// else the program showed while the box was up; and the means to run an action as a click does.

#include "support/GuiSim.h"

#include "app/uMain.h"
#include "app/uProgress.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using TSteadyClock = std::chrono::steady_clock;

// The texts of the port's failures, as the operator reads them.
inline const QString ReadTimeOut = QStringLiteral("ComPort Error 9998: Read operation time out");
inline const QString WriteTimeOut = QStringLiteral("ComPort Error 9999: Write operation time out");
inline const QString ReadError = QStringLiteral("ComPort Error 9996: Read operation error");
inline const QString WriteError = QStringLiteral("ComPort Error 9997: Write operation error");

// Polls `done` from the event loop until it holds or `timeoutMs` pass; never returns early the
// way a failed QTRY does, so a step that uses it always gets to close its window.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer since;
    since.start();
    while (!done()) {
        if (since.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Lets the deferred releases of closed windows and dialogs happen.
inline void ProcessDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A message box as the operator saw it, and what else was on the screen meanwhile.
struct TBox {
    QString Title, Text;
    Qt::TextFormat Format = Qt::AutoText;
    QStringList Buttons;
    bool Question = false; // it has a Yes button: a question, not a report
    bool ProgressVisible = false;
    int DataSetWindows = 0; // visible MDI children
    QStringList Windows;    // classes of the other visible top-level windows
    bool PortOpen = false;
    TSteadyClock::time_point At;
};

// Records every message box that comes up while it lives, and answers it: Yes to a question, OK
// to anything else.
class TBoxRecorder : public QObject {
public:
    explicit TBoxRecorder(const TfVarnik* main) : Main(main) {
        connect(&Poll, &QTimer::timeout, this, &TBoxRecorder::Check);
        Poll.start(2);
    }

    std::vector<TBox> Boxes;

    // The boxes that report something, the questions left out.
    std::vector<TBox> Reports() const {
        std::vector<TBox> reports;
        for (const TBox& box : Boxes)
            if (!box.Question)
                reports.push_back(box);
        return reports;
    }

private:
    void Check() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == Handled)
            return;
        Handled = box;
        TBox seen;
        seen.At = TSteadyClock::now();
        seen.Title = box->windowTitle();
        seen.Text = box->text();
        seen.Format = box->textFormat();
        for (QAbstractButton* button : box->buttons())
            seen.Buttons << button->text();
        seen.Question = box->button(QMessageBox::Yes) != nullptr;
        seen.ProgressVisible = fProgress && fProgress->isVisible();
        if (Main) {
            for (const QMdiSubWindow* child : Main->MdiArea->subWindowList())
                seen.DataSetWindows += child->isVisible();
            seen.PortOpen = Main->ComPort.Handle != InvalidHandle;
        }
        for (const QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window != box && window != Main && window != fProgress)
                seen.Windows << window->metaObject()->className();
        Boxes.push_back(seen);
        QAbstractButton* answer = box->button(QMessageBox::Yes);
        if (!answer)
            answer = box->button(QMessageBox::Ok);
        if (!answer)
            answer = box->buttons().value(0);
        if (answer)
            answer->click();
        else
            box->reject();
    }

    QPointer<const TfVarnik> Main;
    QPointer<QMessageBox> Handled;
    QTimer Poll;
};

// Triggers the action from the event loop, as a click on its menu item does, so that whatever
// leaves the handler reaches the application object's standard report. Returns once the handler
// is done (false when it did not finish within `timeoutMs`).
inline bool Trigger(QAction* action, int timeoutMs = 60000) {
    class TTrigger : public QObject {
    public:
        QPointer<QAction> Action;
        bool Done = false;

    protected:
        bool event(QEvent* e) override {
            if (e->type() != QEvent::User)
                return QObject::event(e);
            // Set while unwinding too: the standard report comes after, from the application.
            struct TSetDone {
                bool& Flag;
                ~TSetDone() { Flag = true; }
            } setDone{Done};
            if (Action)
                Action->trigger();
            return true;
        }
    };
    // As before any click, the enabling rules have been asked since the last change.
    if (auto* main = qobject_cast<TfVarnik*>(action->parent()))
        main->UpdateActions();
    if (!action->isEnabled())
        return false;
    auto* trigger = new TTrigger;
    trigger->Action = action;
    QCoreApplication::postEvent(trigger, new QEvent(QEvent::User));
    // Done once the handler has returned and the exchanges it started have all been reported.
    auto* main = qobject_cast<TfVarnik*>(action->parent());
    WaitUntil([trigger, main] { return trigger->Done && (!main || !main->Controller().Busy()); },
              timeoutMs);
    const bool done = trigger->Done && (!main || !main->Controller().Busy());
    // Not done: it is still inside the handler, so only the event loop may release it.
    trigger->deleteLater();
    return done;
}

// The main window on a simulator reached through a symbolic link, so that the device can vanish
// and a new one be plugged in under the same name. Time-outs are short unless asked otherwise.
class TFaultBench {
public:
    explicit TFaultBench(TSimulatorOptions options = Unpaced(), uint32_t timeoutMs = 300)
        : Options(std::move(options)) {
        LinkPath = LinkDir.filePath(QStringLiteral("ttyVarnik")).toStdString();
        Options.LinkPath = LinkPath;
        Env = std::make_unique<TVarnikOnSim>();
        Main()->Disconnect();
        WaitIdle(Main());
        Env->Sim.reset();
        StartSimulator();
        Main()->PortName = LinkPath;
        Main()->ComPort.ReadTimeout = timeoutMs;
        Main()->ComPort.WriteTimeout = timeoutMs;
        Main()->show();
        ConnectAndWait(Main());
    }

    static TSimulatorOptions Unpaced() {
        TSimulatorOptions options;
        options.Pacing = false;
        return options;
    }

    TfVarnik* Main() const { return Env->Main; }
    TSimulator& Sim() { return *Env->Sim; }
    bool Connected() const { return Env->Main->ComPort.Handle != InvalidHandle; }
    QString Status() const { return Env->Main->stPanel0->text(); }

    // The card every instrument plugged in here starts with.
    void SetCard(std::vector<TCardRecording> card) {
        Card = std::move(card);
        auto lock = Sim().Lock();
        Sim().Instrument().Card = Card;
    }

    // Unplugs the instrument (if it is still there) and plugs in a new one under the same name.
    // The program's port is left as it is.
    void Replug() {
        Env->Sim.reset(); // removes its link before the new one is placed
        StartSimulator();
    }

    TSimulatorOptions Options;
    QTemporaryDir LinkDir;
    std::string LinkPath;
    std::vector<TCardRecording> Card;
    std::unique_ptr<TVarnikOnSim> Env; // gone before its link's folder

private:
    void StartSimulator() {
        Env->Sim = std::make_unique<TSimulator>(Options);
        Env->Sim->Start();
        if (!Card.empty()) {
            auto lock = Sim().Lock();
            Sim().Instrument().Card = Card;
        }
    }
};

// A sample of the recordings the suite puts on the card.
inline TFSData FaultSample(int i) {
    TFSData sample{};
    sample.TriggerSource = 2; // TIM
    sample.Time = {
        static_cast<uint8_t>(((i % 60) / 10) << 4 | (i % 10)), 0x30, 0x12, 0x17, 0x05, 0x08, 0};
    sample.DigitalIn = static_cast<uint8_t>(i);
    sample.AnalogIn = static_cast<float>(i) / 4;
    return sample;
}

inline TCardRecording FaultRecording(int samples) {
    TCardRecording recording;
    recording.Settings.TriggerSource = 3; // IMM,TIM
    recording.Settings.Count = samples;
    recording.Settings.Timer = 1;
    for (int i = 0; i < samples; ++i)
        recording.Samples.push_back(FaultSample(i));
    return recording;
}
