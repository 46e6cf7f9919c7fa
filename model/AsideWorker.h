#pragma once
// TAsideWorker: a thread that brings one summary of a recording (the chart's index, the bench's
// statistics) up to the samples stored so far, while the thread that reads them goes on reading.
// The samples below the posted count stay unchanged and in place until Wait() returns.

#include "protocol/Records.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class TAsideWorker {
public:
    // `job` takes the first `count` samples, of which it has seen a prefix before.
    using TJob = std::function<void(const TFSData* samples, size_t count)>;
    explicit TAsideWorker(TJob job);
    ~TAsideWorker();
    TAsideWorker(const TAsideWorker&) = delete;
    TAsideWorker& operator=(const TAsideWorker&) = delete;

    // The first `count` samples at `samples` are ready to be summed up.
    void Post(const TFSData* samples, size_t count);
    // Waits until everything posted is summed up; then true when the job refused a time stamp,
    // its message in `refused`. Rethrows any other failure of the job.
    bool Wait(std::string& refused);

private:
    void Loop();

    TJob Job;
    std::mutex Lock;
    std::condition_variable Changed;
    const TFSData* Samples = nullptr;
    size_t Posted = 0, Done = 0;
    bool Failed = false, Stop = false;
    std::string Refused;
    std::exception_ptr Error;
    std::thread Thread;
};
