#include "session/SessionWorker.h"

#include "session/InstrumentSession.h"

#include <chrono>

namespace {

// How long the listener waits for bytes before it looks at the queue again; a job that arrives
// meanwhile wakes it at once through the condition, except while the line itself is waited on.
constexpr std::chrono::milliseconds ListenSlice{5};

} // namespace

TSessionWorker::TSessionWorker(TInstrumentSession& session)
    : Session(session), Thread([this] { Loop(); }) {}

TSessionWorker::~TSessionWorker() {
    {
        std::lock_guard lock(Mutex);
        Stopping = true;
        StopCancel.Cancel();
        SettleCancel.Cancel();
        if (Current)
            Current->Cancel();
        for (TItem& item : Queue)
            item.Cancel->Cancel();
    }
    Wake.notify_all();
    Thread.join();
}

void TSessionWorker::Post(TJob job, TDone done, TCancelToken& cancel) {
    {
        std::lock_guard lock(Mutex);
        Queue.push_back({std::move(job), std::move(done), &cancel});
    }
    Wake.notify_all();
}

void TSessionWorker::Listen(std::function<void(std::string)> receive, TDone failed) {
    {
        std::lock_guard lock(Mutex);
        Receive = std::move(receive);
        ReceiveFailed = std::move(failed);
        Listening = true;
        ListenPaused = false;
    }
    Wake.notify_all();
}

void TSessionWorker::ResumeListening() {
    {
        std::lock_guard lock(Mutex);
        ListenPaused = false;
    }
    Wake.notify_all();
}

void TSessionWorker::StopListening() {
    std::lock_guard lock(Mutex);
    Listening = false;
    Receive = nullptr;
    ReceiveFailed = nullptr;
}

void TSessionWorker::CancelSettling() {
    std::lock_guard lock(Mutex);
    SettleAbandoned = true;
    SettleCancel.Cancel();
}

void TSessionWorker::Loop() {
    std::unique_lock lock(Mutex);
    while (!Stopping) {
        if (!Queue.empty()) {
            TItem item = std::move(Queue.front());
            Queue.pop_front();
            Current = item.Cancel;
            lock.unlock();
            RunItem(item);
            lock.lock();
            Current = nullptr;
            continue;
        }
        if (Listening && !ListenPaused && Session.Connected()) {
            ListenOnce(lock);
            continue;
        }
        Wake.wait(lock);
    }
}

void TSessionWorker::RunItem(TItem& item) {
    std::exception_ptr failure;
    try {
        Session.SetCancel(item.Cancel);
        item.Job(Session);
    } catch (...) {
        failure = std::current_exception();
    }
    Session.SetCancel(nullptr);
    // The caller hears of the end before the line is waited out: a cancel closes its window at
    // once, and the next exchange waits behind the settling.
    if (item.Done)
        item.Done(failure);
    SettleInBackground();
}

void TSessionWorker::SettleInBackground() {
    if (!Session.Connected() || !Session.Unsettled())
        return;
    {
        std::lock_guard lock(Mutex);
        if (Stopping || SettleAbandoned) {
            SettleAbandoned = false;
            return;
        }
        SettleCancel.Reset();
    }
    Session.SetCancel(&SettleCancel);
    try {
        Session.Settle();
    } catch (...) {
        // Still unsettled: the next exchange tries again and reports what it finds.
    }
    Session.SetCancel(nullptr);
    std::lock_guard lock(Mutex);
    SettleAbandoned = false;
}

void TSessionWorker::ListenOnce(std::unique_lock<std::mutex>& lock) {
    auto receive = Receive;
    auto failed = ReceiveFailed;
    lock.unlock();
    std::exception_ptr failure;
    std::string bytes;
    try {
        Session.SetCancel(&StopCancel);
        if (Session.WaitForArrival(ListenSlice))
            bytes = Session.TakeArrived();
    } catch (const ECancelled&) {
    } catch (...) {
        failure = std::current_exception();
    }
    Session.SetCancel(nullptr);
    if (!bytes.empty() && receive)
        receive(std::move(bytes));
    lock.lock();
    if (failure) {
        ListenPaused = true;
        lock.unlock();
        if (failed)
            failed(failure);
        lock.lock();
    }
}
