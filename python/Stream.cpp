/*
 * Runs a record download on a worker thread and hands the samples to Python as numpy arrays, chunk
 * by chunk. The worker fills Pending; Push moves it under Lock into Ready, from which Next takes
 * chunks in order. Done, Cancelled and Failure are set after the last chunk is queued, so Next
 * delivers the queued chunks before it reports the end, an interrupt or an error. Close cancels,
 * joins the worker and only then clears the busy flag.
 */
#include "Stream.h"

#include "Exchange.h"
#include "session/InstrumentSession.h"
#include "session/Texts.h"

#include "protocol/Progress.h"

#include <chrono>

namespace py = pybind11;

// A chunk of 0 becomes 1, since Take compares the size after adding a sample and would never see
// 0.
TDownloadStream::TDownloadStream(TInstrumentSession& session, TCancelToken& token,
                                 std::atomic<bool>& busy, uint32_t index, size_t chunk)
    : Token(token), Busy(busy), Chunk(chunk == 0 ? 1 : chunk) {
    if (Busy.exchange(true))
        Raise("VarnikError", "the instrument is busy with a download that is still being read");
    // Reset only once the flag is claimed, so a refused second stream cannot wipe out a cancel
    // meant for the running one.
    Token.Reset();
    Pending.reserve(Chunk);
    Worker = std::thread([this, &session, index] { Run(session, index); });
}

TDownloadStream::~TDownloadStream() {
    Close();
}

void TDownloadStream::Close() {
    if (!Worker.joinable())
        return;
    Token.Cancel();
    {
        py::gil_scoped_release release;
        Worker.join();
    }
    Busy = false;
}

void TDownloadStream::Push(bool last) {
    std::lock_guard<std::mutex> hold(Lock);
    if (!Pending.empty())
        Ready.push_back(std::move(Pending));
    Pending = {};
    Pending.reserve(last ? 0 : Chunk);
    Arrived.notify_one();
}

void TDownloadStream::Run(TInstrumentSession& session, uint32_t index) {
    class TSink : public IRecordSink {
    public:
        explicit TSink(TDownloadStream& stream) : Stream(stream) {}
        void Take(const TFSData& sample) override {
            Stream.Pending.push_back(sample);
            if (Stream.Pending.size() == Stream.Chunk)
                Stream.Push(false);
        }
        TDownloadStream& Stream;
    } sink(*this);
    bool cancelled = false;
    std::unique_ptr<Exception> failure;
    try {
        TNullProgress progress;
        session.ReadRecords(progress, index, sink);
    } catch (const ECancelled&) {
        cancelled = true;
    } catch (const Exception& e) {
        failure = CopyFailure(e);
    }
    Push(true);
    std::lock_guard<std::mutex> hold(Lock);
    Done = true;
    Cancelled = cancelled;
    Failure = std::move(failure);
    Arrived.notify_one();
}

py::array TDownloadStream::Next() {
    std::vector<TFSData> chunk;
    bool end = false;
    {
        TInterruptCancels interrupt(Token);
        py::gil_scoped_release release;
        std::unique_lock<std::mutex> hold(Lock);
        // The signal handler cannot wake the wait; the token is looked at every few ms.
        while (Ready.empty() && !Done && !Token.Cancelled())
            Arrived.wait_for(hold, std::chrono::milliseconds(20));
        if (!Ready.empty()) {
            chunk = std::move(Ready.front());
            Ready.pop_front();
        } else {
            end = true;
        }
    }
    if (!end) {
        auto* owned = new std::vector<TFSData>(std::move(chunk));
        // The capsule owns the vector and is the array's base, so numpy reads the samples in place
        // and the vector is deleted with the last reference.
        py::capsule free(owned, [](void* p) { delete static_cast<std::vector<TFSData>*>(p); });
        return py::array(py::dtype("V16"), {static_cast<py::ssize_t>(owned->size())}, {16},
                         owned->data(), free);
    }
    // Read before Close, which cancels the token itself and would make a normal end look like an
    // interrupt.
    const bool interrupted = Token.Cancelled();
    Close();
    if (interrupted || Cancelled)
        RaiseInterrupted();
    if (Failure)
        Translate(*Failure, DataFailedHeading);
    throw py::stop_iteration();
}
