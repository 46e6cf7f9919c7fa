#pragma once
// TInstrumentController: the program's side of the session thread. It owns the worker that runs
// the session's exchanges, the cancel of each, the relay that carries their progress to the
// progress window, and whether the line is busy or being waited out. An exchange is started and
// the caller returns at once; its end comes back as a call on the GUI thread, never as a wait.

#include "session/SessionWorker.h"

#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IProgress;
class TInstrumentSession;

class TInstrumentController : public QObject {
    Q_OBJECT

public:
    // The exchange gets the session, the progress window as seen from the session thread, and its
    // cancel (which the session watches too).
    using TExchange = std::function<void(TInstrumentSession& session, IProgress& progress,
                                         const TCancelToken& cancel)>;
    // Its failure (ECancelled for a cancel), or null; on the GUI thread.
    using TDone = std::function<void(std::exception_ptr failure)>;

    // What the progress window offers for an exchange: nothing more, "Přerušit", or "Přerušit" and
    // the count of the samples received.
    enum class TKind { Plain, Cancellable, Download };

    explicit TInstrumentController(TInstrumentSession& session, QObject* parent = nullptr);
    // Cancels what runs and what waits, and joins the worker.
    ~TInstrumentController() override;

    // Queues `exchange` behind the ones under way. `done` is called once it has ended, unless
    // `context` is gone by then.
    void Start(QObject* context, TExchange exchange, TDone done, TKind kind = TKind::Plain);
    // Started and not yet reported.
    bool Busy() const { return Running > 0; }
    // The line is being waited out after an interrupted answer.
    bool Draining() const { return IsDraining; }
    // Cancels every exchange started and not yet ended.
    void CancelAll();

    // Queued without counting as busy: the clock window's poll, which must not hold the line.
    void Post(QObject* context, TSessionWorker::TJob job, TDone done, TCancelToken& cancel);

    // What arrives while no job runs goes to `receive` on the GUI thread; a failure of the line to
    // `failed`, after which nothing more comes until ResumeListening.
    void Listen(QObject* context, std::function<void(const std::string& bytes)> receive,
                TDone failed);
    void ResumeListening();
    void StopListening();

    // Ends the wait for a quiet line under way, if any (the port is about to be closed).
    void CancelSettling() { Worker.CancelSettling(); }

signals:
    // An exchange was started with none under way (true), or the last one has been reported.
    void BusyChanged(bool busy);
    // The line is being waited out (true), or is quiet again.
    void DrainingChanged(bool draining);
    // How far the waiting out is: the bytes thrown away, and either the bytes still owed by a
    // block (`known`) and the time they take, or the time until the wait gives up.
    void DrainProgress(quint64 discarded, bool known, quint64 owed, qint64 msLeft);

private:
    void Ended(const std::shared_ptr<TCancelToken>& cancel);

    int Running = 0;
    bool IsDraining = false;
    std::vector<std::weak_ptr<TCancelToken>> Cancels;
    TSessionWorker Worker; // last: its thread calls back into the members above
};
