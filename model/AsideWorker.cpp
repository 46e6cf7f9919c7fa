/*
 * Runs a job on its own thread over a growing array of samples. Post() publishes how many are
 * ready, Loop() runs the job for the latest count without holding the lock, and Wait() returns
 * once Done has caught up with Posted. The fields both threads use change only under Lock, and one
 * condition variable wakes either side.
 */
#include "model/AsideWorker.h"

#include "platform/Exception.h"

#include <utility>

// Thread is declared last, so every field Loop() uses is set up before the thread starts.
TAsideWorker::TAsideWorker(TJob job) : Job(std::move(job)), Thread([this] { Loop(); }) {}

TAsideWorker::~TAsideWorker() {
    {
        std::lock_guard<std::mutex> lock(Lock);
        Stop = true;
    }
    Changed.notify_all();
    Thread.join();
}

void TAsideWorker::Post(const TFSData* samples, size_t count) {
    {
        std::lock_guard<std::mutex> lock(Lock);
        Samples = samples;
        Posted = count;
    }
    Changed.notify_all();
}

bool TAsideWorker::Wait(std::string& refused) {
    std::unique_lock<std::mutex> lock(Lock);
    Changed.wait(lock, [this] { return Done == Posted; });
    if (Error)
        std::rethrow_exception(std::exchange(Error, nullptr));
    refused = Refused;
    return Failed;
}

void TAsideWorker::Loop() {
    std::unique_lock<std::mutex> lock(Lock);
    for (;;) {
        Changed.wait(lock, [this] { return Done != Posted || Stop; });
        // Samples posted before Stop are still summed up; the thread ends only when nothing is
        // pending.
        if (Done == Posted)
            return;
        const TFSData* samples = Samples;
        const size_t count = Posted;
        // After a refusal the job gets no more samples, but Done still advances so that Wait()
        // returns.
        const bool skip = Failed || Error;
        lock.unlock();
        std::string refused;
        std::exception_ptr error;
        bool failed = false;
        if (!skip) {
            try {
                Job(samples, count);
            } catch (const EConvertError& e) {
                failed = true;
                refused = e.Message;
            } catch (...) {
                error = std::current_exception();
            }
        }
        lock.lock();
        if (failed && !Failed) {
            Failed = true;
            Refused = std::move(refused);
        }
        if (error && !Error)
            Error = error;
        Done = count;
        Changed.notify_all();
    }
}
