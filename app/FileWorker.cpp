// TFileWorker: the file thread, its queue and its progress window.

#include "app/FileWorker.h"

#include "app/uProgress.h"
#include "platform/AtomicFile.h"

#include <chrono>
#include <cstdlib>
#include <utility>

TFileWorker::TFileWorker(QObject* parent)
    : QObject(parent), Window(std::make_unique<TfProgress>(nullptr, false)),
      Relay(std::make_unique<TProgressRelay>(this, Window.get())), Thread([this] { Loop(); }) {
    Window->setObjectName(QStringLiteral("fFileProgress"));
    // Offered once for the worker's whole life: the same token serves one job after another, and
    // Loop() resets it before each.
    Window->OfferCancel(&Cancel);
}

TFileWorker::~TFileWorker() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Stopping = true;
        Queue.clear();
        // Set under the lock that Loop() holds while it resets the token. Either the loop sees
        // Stopping and takes no new job, or its reset came earlier and cannot wipe out this
        // cancel.
        Cancel.Cancel();
    }
    Wake.notify_all();
    {
        std::unique_lock<std::mutex> guard(Lock);
        // join() has no time limit, so the wait is for the Stopped flag; once that is set the
        // thread has only to return.
        if (!Wake.wait_for(guard, std::chrono::milliseconds(StopLimitMs),
                           [this] { return Stopped; })) {
            RemoveTemporariesNow();
            // Leaves without running destructors or exit handlers, which is why the temporaries
            // are removed just before.
            std::_Exit(0);
        }
    }
    Thread.join();
}

void TFileWorker::Start(TWork work, TDone done) {
    if (++Unfinished == 1)
        emit BusyChanged(true);
    {
        std::lock_guard<std::mutex> guard(Lock);
        Queue.push_back({std::move(work), std::move(done)});
    }
    Wake.notify_one();
}

// Waiting jobs are taken out under the lock but finished outside it: a Done may call Start(),
// which locks the same non-recursive mutex. Their Done runs within this call; the running job is
// no longer in the queue and reports later through Loop().
void TFileWorker::CancelAll() {
    std::deque<TJob> dropped;
    {
        std::lock_guard<std::mutex> guard(Lock);
        dropped.swap(Queue);
        Cancel.Cancel();
    }
    for (const TJob& job : dropped)
        Finish(job.Done, std::make_exception_ptr(ECancelled()));
}

// The count falls only after Done has returned. A Done that starts another job takes it from 1 to
// 2 and back to 1, so BusyChanged(false) is not emitted between the two.
void TFileWorker::Finish(const TDone& done, std::exception_ptr failure) {
    // Counted down even when Done throws, so that Busy() never stays on.
    struct TCountDown {
        TFileWorker* Worker;
        ~TCountDown() {
            if (--Worker->Unfinished == 0)
                emit Worker->BusyChanged(false);
        }
    } countDown{this};
    if (done)
        done(std::move(failure));
}

void TFileWorker::Loop() {
    for (;;) {
        TJob job;
        {
            std::unique_lock<std::mutex> guard(Lock);
            // The condition is tested before sleeping too, so a job queued while the previous one
            // ran is not missed.
            Wake.wait(guard, [this] { return Stopping || !Queue.empty(); });
            if (Stopping) {
                Stopped = true;
                Wake.notify_all();
                return;
            }
            job = std::move(Queue.front());
            Queue.pop_front();
            // A cancel meant for the job before must not end this one.
            Cancel.Reset();
        }
        std::exception_ptr failure;
        try {
            job.Work(Cancel, *Relay);
        } catch (...) {
            // An exception leaving the thread's function would end the program, so it is kept and
            // handed to Done instead.
            failure = std::current_exception();
        }
        // Dropped unseen when the worker has gone meanwhile.
        QMetaObject::invokeMethod(
            this, [this, done = std::move(job.Done), failure] { Finish(done, failure); },
            Qt::QueuedConnection);
    }
}
