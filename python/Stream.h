#pragma once
// A download handed to Python in chunks while the samples arrive: the exchange runs on a thread
// of its own, and each next() waits for the next chunk without the GIL, Ctrl+C cancelling it.

#include "platform/CancelToken.h"
#include "platform/Exception.h"
#include "protocol/Records.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <pybind11/numpy.h>
#include <thread>
#include <vector>

class TInstrumentSession;

class TDownloadStream {
public:
    // `busy` is the instrument's: set while the stream owns the line.
    TDownloadStream(TInstrumentSession& session, TCancelToken& token, std::atomic<bool>& busy,
                    uint32_t index, size_t chunk);
    ~TDownloadStream();
    TDownloadStream(const TDownloadStream&) = delete;
    TDownloadStream& operator=(const TDownloadStream&) = delete;

    // The next chunk as a structured array of its own; StopIteration after the last.
    pybind11::array Next();
    // Ends the download (cancelled when unfinished) and frees the line.
    void Close();

private:
    void Run(TInstrumentSession& session, uint32_t index);
    void Push(bool last);

    TCancelToken& Token;
    std::atomic<bool>& Busy;
    const size_t Chunk;
    std::mutex Lock;
    std::condition_variable Arrived;
    std::vector<TFSData> Pending;           // the worker's chunk being filled
    std::deque<std::vector<TFSData>> Ready; // chunks for next()
    bool Done = false, Cancelled = false;
    std::unique_ptr<Exception> Failure;
    std::thread Worker;
};
