#pragma once
// TSessionWorker: the thread that runs a session's exchanges one after another, so that no two
// ever overlap, and that hands the terminal what arrives between them. After an exchange that
// failed or was cancelled it waits the line out at once, in the background, before the next
// exchange may send anything. Qt-free: the program marshals the callbacks to its own thread.

#include "platform/CancelToken.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class TInstrumentSession;

class TSessionWorker {
public:
    using TJob = std::function<void(TInstrumentSession&)>;
    // Called on the worker thread when the job has ended: its failure, or null.
    using TDone = std::function<void(std::exception_ptr failure)>;

    explicit TSessionWorker(TInstrumentSession& session);
    // Cancels what runs and what waits, and joins the thread.
    ~TSessionWorker();
    TSessionWorker(const TSessionWorker&) = delete;
    TSessionWorker& operator=(const TSessionWorker&) = delete;

    // Queues `job` with its cancel (which must live until `done` is called).
    void Post(TJob job, TDone done, TCancelToken& cancel);

    // While listening, the bytes that arrive when no job runs go to `receive`, and a failure of
    // the line to `failed`, both on the worker thread; after a failure listening pauses until
    // ResumeListening, so that one broken line is reported once.
    void Listen(std::function<void(std::string bytes)> receive, TDone failed);
    void ResumeListening();
    void StopListening();

    // Ends the wait for a quiet line under way, if any (the port is about to be closed).
    void CancelSettling();

private:
    struct TItem {
        TJob Job;
        TDone Done;
        TCancelToken* Cancel;
    };

    void Loop();
    void RunItem(TItem& item);
    void SettleInBackground();
    void ListenOnce(std::unique_lock<std::mutex>& lock);

    TInstrumentSession& Session;
    std::mutex Mutex;
    std::condition_variable Wake;
    std::deque<TItem> Queue;
    TCancelToken* Current = nullptr;
    bool Stopping = false;
    TCancelToken StopCancel;
    TCancelToken SettleCancel;
    bool SettleAbandoned = false; // a cancel of the settling that may not have begun yet

    std::function<void(std::string)> Receive;
    TDone ReceiveFailed;
    bool Listening = false;
    bool ListenPaused = false;

    std::thread Thread; // last: started once everything above is there
};
