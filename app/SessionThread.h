#pragma once
// The program's side of the session thread. Run hands an exchange to the session thread and waits
// for it in a local event loop: windows paint, timers run and the window system is answered, but
// no user input reaches the windows (the progress window's cancel excepted), so no second exchange
// can start while one runs. A failure comes back and is thrown here, on the GUI thread.

#include "session/SessionWorker.h"

#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <string>

class TInstrumentSession;
class QWidget;

class TSessionThread : public QObject {
    Q_OBJECT

public:
    using TJob = TSessionWorker::TJob;

    TSessionThread(TInstrumentSession& session, QObject* parent = nullptr);
    ~TSessionThread() override;

    // Runs `job` and waits for it; rethrows its failure (ECancelled when `cancel` was used).
    void Run(const TJob& job, TCancelToken* cancel = nullptr);
    // Whether a Run is waiting now.
    bool Running() const { return Depth > 0; }
    // Cancels the Run under way, if it has a cancel.
    void CancelRun();

    // Queues `job` without waiting; `done` gets its failure (or null) on the GUI thread, unless
    // `context` is gone by then. `cancel` must live until then.
    void Post(QObject* context, TJob job, std::function<void(std::exception_ptr)> done,
              TCancelToken& cancel);

    // What arrives while no job runs goes to `receive` on the GUI thread; a failure of the line to
    // `failed`, after which nothing more comes until ResumeListening.
    void Listen(QObject* context, std::function<void(const std::string& bytes)> receive,
                std::function<void(std::exception_ptr)> failed);
    void ResumeListening();
    void StopListening();

    void CancelSettling() { Worker.CancelSettling(); }

    // The widget whose input is let through while a Run waits (the progress window), and what
    // Esc does then; none: nothing gets through.
    void SetCancelWindow(QWidget* window) { CancelWindow = window; }

signals:
    // The line is being waited out after an interrupted answer (true), or is quiet again.
    void Settling(bool settling);

private:
    TSessionWorker Worker;
    int Depth = 0;
    TCancelToken* RunCancel = nullptr;
    QPointer<QWidget> CancelWindow;
};
