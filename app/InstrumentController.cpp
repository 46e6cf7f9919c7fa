/*
 * Carries work between the GUI thread and the session worker's thread. Start() counts an exchange,
 * remembers its cancel token and posts it; when it ends, the worker's callback queues a call back
 * to the GUI thread, where the count falls before the caller's continuation runs. The running
 * count, the draining flag and the list of tokens are touched on the GUI thread alone, so they
 * have no lock. Post() and Listen() take the same way back but leave the count and the token list
 * as they are.
 */
#include "app/InstrumentController.h"

#include "session/InstrumentSession.h"

#include "app/uProgress.h"
#include "protocol/LineDrain.h"
#include "protocol/Records.h"

#include <QPointer>

#include <algorithm>

TInstrumentController::TInstrumentController(TInstrumentSession& session, QObject* parent)
    : QObject(parent), Worker(session) {
    session.OnSettling = [this](bool settling) {
        QMetaObject::invokeMethod(
            this,
            [this, settling] {
                // A repeated state emits nothing, so DrainingChanged marks real changes only. The
                // flag is compared here, on the GUI thread, and not in the session's callback.
                if (IsDraining == settling)
                    return;
                IsDraining = settling;
                emit DrainingChanged(settling);
            },
            Qt::QueuedConnection);
    };
    session.OnDrain = [this](const TDrainProgress& drain) {
        QMetaObject::invokeMethod(
            this,
            [this, drain] {
                emit DrainProgress(drain.Discarded, drain.Known, drain.Owed,
                                   qint64(drain.TimeLeft.count()));
            },
            Qt::QueuedConnection);
    };
}

TInstrumentController::~TInstrumentController() = default;

// The end is reported in two hops: the worker's callback runs first and only queues the second,
// which does the counting and calls `done` on the GUI thread.
void TInstrumentController::Start(QObject* context, TExchange exchange, TDone done, TKind kind) {
    auto cancel = std::make_shared<TCancelToken>();
    // The kind decides what the relay is given: Plain gets no token, so no cancel is offered, and
    // Download alone passes the size of one sample, from which received bytes can be counted as
    // samples; the others pass 0.
    auto relay =
        std::make_shared<TProgressRelay>(this, nullptr, kind == TKind::Plain ? nullptr : cancel,
                                         kind == TKind::Download ? int(sizeof(TFSData)) : 0);
    // The list holds weak pointers, so it keeps no token alive; entries of exchanges that are over
    // are swept out here, and the list does not grow with each exchange.
    std::erase_if(Cancels, [](const std::weak_ptr<TCancelToken>& c) { return c.expired(); });
    Cancels.push_back(cancel);
    if (Running++ == 0)
        emit BusyChanged(true);
    QPointer<QObject> target(context);
    // The job holds its cancel and its relay, so that both live as long as the worker uses them.
    Worker.Post([exchange = std::move(exchange), relay,
                 cancel](TInstrumentSession& s) { exchange(s, *relay, *cancel); },
                [this, target, done = std::move(done), cancel](std::exception_ptr failure) {
                    QMetaObject::invokeMethod(
                        this,
                        [this, target, done, cancel, failure] {
                            // Done first and whatever became of `target`, so the count falls even
                            // when the caller has gone. Inside the last exchange's `done`, Busy()
                            // is already false; starting another from there emits
                            // BusyChanged(true) again.
                            Ended(cancel);
                            if (target && done)
                                done(failure);
                        },
                        Qt::QueuedConnection);
                },
                *cancel);
}

void TInstrumentController::Ended(const std::shared_ptr<TCancelToken>& cancel) {
    // The token is matched by address. The caller still holds it here, so a newer token cannot
    // have taken the same address.
    if (fProgress)
        fProgress->Withdraw(cancel.get());
    if (--Running == 0)
        emit BusyChanged(false);
}

// Only asks: each exchange still ends on the worker and reports through its own `done`, so Busy()
// stays true until then.
void TInstrumentController::CancelAll() {
    for (const std::weak_ptr<TCancelToken>& weak : Cancels)
        if (const std::shared_ptr<TCancelToken> cancel = weak.lock())
            cancel->Cancel();
}

namespace {

// The callbacks come on the worker thread; each is carried to the GUI thread through `via` (the
// controller, which outlives the worker) and made there only while `target` still exists.
template <class F> void OnGui(QObject* via, const QPointer<QObject>& target, F call) {
    // `target` is tested when the queued call runs, not when it is posted, because the object may
    // be destroyed in between.
    QMetaObject::invokeMethod(
        via,
        [target, call = std::move(call)] {
            if (target)
                call();
        },
        Qt::QueuedConnection);
}

} // namespace

// The token is not added to Cancels, so CancelAll() does not reach this job. It is passed on by
// reference: the caller must keep it alive as long as the job, for instance by capturing it in
// `job`.
void TInstrumentController::Post(QObject* context, TSessionWorker::TJob job, TDone done,
                                 TCancelToken& cancel) {
    QPointer<QObject> target(context);
    Worker.Post(
        std::move(job),
        [this, target, done = std::move(done)](std::exception_ptr failure) {
            OnGui(this, target, [done, failure] {
                if (done)
                    done(failure);
            });
        },
        cancel);
}

// `receive` is copied into each queued call, so one call may still be waiting when the next bytes
// arrive; they are delivered in the order they were posted.
void TInstrumentController::Listen(QObject* context,
                                   std::function<void(const std::string&)> receive, TDone failed) {
    QPointer<QObject> target(context);
    Worker.Listen(
        [this, target, receive = std::move(receive)](std::string bytes) {
            OnGui(this, target, [receive, bytes = std::move(bytes)] {
                if (receive)
                    receive(bytes);
            });
        },
        [this, target, failed = std::move(failed)](std::exception_ptr failure) {
            OnGui(this, target, [failed, failure] {
                if (failed)
                    failed(failure);
            });
        });
}

void TInstrumentController::ResumeListening() {
    Worker.ResumeListening();
}

void TInstrumentController::StopListening() {
    Worker.StopListening();
}
