#pragma once
// TFileWorker: opens and saves recording files on a thread of its own, never the instrument's, so
// that a file opens while a download runs and a long save leaves the windows answering. Jobs run
// one at a time in the order they were started; the one running is offered for cancel in the
// worker's own progress window ("Přerušit", Esc).

#include "platform/CancelToken.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class IProgress;
class TfProgress;
class TProgressRelay;

class TFileWorker : public QObject {
    Q_OBJECT

public:
    // Runs on the worker's thread; throws to fail, ECancelled once `cancel` is seen.
    using TWork = std::function<void(const TCancelToken& cancel, IProgress& progress)>;
    // Runs on the GUI thread once the work has ended: `failure` is null when it went through, and
    // holds ECancelled when it was cancelled or dropped.
    using TDone = std::function<void(std::exception_ptr failure)>;

    explicit TFileWorker(QObject* parent = nullptr);
    // Cancels the running job, drops the waiting ones and waits for the thread; their Done is not
    // called any more. A job that does not stop within StopLimitMs (the workbook's last step looks
    // at no cancel) must not keep the closing program alive: its temporaries are removed, the old
    // file stays as it was, and the program ends here.
    ~TFileWorker() override;
    static constexpr int StopLimitMs = 200;

    void Start(TWork work, TDone done);
    // The running job and every waiting one; each still gets its Done.
    void CancelAll();
    // A job runs, waits, or has its Done still to come (GUI thread).
    bool Busy() const { return Unfinished > 0; }
    TfProgress& ProgressWindow() const { return *Window; }

signals:
    // Busy() changed.
    void BusyChanged(bool busy);

private:
    struct TJob {
        TWork Work;
        TDone Done;
    };
    void Loop();
    void Finish(const TDone& done, std::exception_ptr failure);

    std::unique_ptr<TfProgress> Window;
    std::unique_ptr<TProgressRelay> Relay;
    TCancelToken Cancel; // the running job's
    int Unfinished = 0;  // GUI thread only

    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<TJob> Queue;
    bool Stopping = false;
    bool Stopped = false; // the thread has left its loop
    std::thread Thread;   // last: it starts once everything above is in place
};
