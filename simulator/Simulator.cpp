#include "simulator/Simulator.h"

#include "serial/LineMark.h"
#include "simulator/Card.h"
#include "simulator/DemoCard.h"
#include "simulator/LineRate.h"
#include "simulator/PtyEndpoint.h"
#include "simulator/Trace.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr size_t MaxLine = 4096;         // longer command lines are refused, not buffered
constexpr size_t WriteChunk = 64 * 1024; // unpaced writes
constexpr auto PaceChunk = 2ms;          // paced writes: this much line time per write
constexpr auto PaceSlack = 20ms;         // fall further behind than this and the schedule restarts
constexpr auto DrainLimit = 2s;   // how long a vanish waits for the program to take its bytes ...
constexpr auto DrainQuiet = 20ms; // ... seen taken once the slave's queue stays empty this long

[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

struct TSimulator::TImpl {
    TSimulatorOptions Options;
    TInstrument Inst;
    mutable std::mutex Mutex;
    std::vector<std::string> Lines;
    std::string Bytes;
    TPtyEndpoint Pty;
    std::thread Thread;
    bool Started = false;
    std::atomic<bool> Stopping{false};
    bool VanishRequested = false; // under Mutex
    std::atomic<bool> HasVanished{false};
    std::condition_variable VanishCv;
    bool OutputStopped = false; // the slave's output held off with tcflow; under Mutex
    std::unique_ptr<TTrace> Trace;
    uint64_t SavedRevision = 0;

    // The serving thread's own.
    std::string Pending;
    bool Overlong = false;
    std::string Out;
    size_t OutPos = 0;
    int64_t VanishAt = -1; // offset in Out where the device vanishes
    Clock::time_point LineDue, LastAdvance;
    Clock::duration DripGap{}; // the DripMs fault, as the serving thread last saw it

    void Serve();
    void AdvanceRealTime();    // under Mutex
    void ApplyFlow(bool stop); // under Mutex
    void ReadInput();
    void Enqueue(const TAnswer& answer);
    // Sends what is due; sets `wakeAt` when pacing holds the rest back, `wantWrite` when the
    // pseudo-terminal is full. Returns false once the device has vanished.
    bool Pump(Clock::time_point& wakeAt, bool& wantWrite);
    // Pump, when there is output, the line takes it and pacing does not hold it back.
    bool PumpIfDue(Clock::time_point& wakeAt, bool& wantWrite) {
        if (OutPos < Out.size() && !wantWrite && wakeAt == Clock::time_point{})
            return Pump(wakeAt, wantWrite);
        return true;
    }
    void DrainAndVanish();
    void CloseMaster();
    void SaveCard(bool force); // under Mutex
    void Release();            // the line and the trace, however the run ends
    void ClearLineMarks();     // of the slave's path and the link's
    void Signal() { Pty.Wake(); }
};

void TSimulator::TImpl::AdvanceRealTime() {
    const auto now = Clock::now();
    if (Options.RealTime)
        Inst.Advance(std::chrono::duration<double>(now - LastAdvance).count());
    LastAdvance = now;
}

void TSimulator::TImpl::ApplyFlow(bool stop) {
    // Holding the slave's output off makes the program's writes block, as CTS held off would.
    if (Pty.HoldOutput(stop))
        OutputStopped = stop;
}

void TSimulator::TImpl::Release() {
    ClearLineMarks();
    Pty.Close();
    Trace.reset();
}

void TSimulator::TImpl::ClearLineMarks() {
    // A new device carries nothing of an earlier one of its name, and one that goes away leaves
    // nothing for a later one: whatever a program was told of it is over either way.
    if (!Pty.SlavePath.empty())
        TLineMark(Pty.SlavePath).Clear();
    if (!Options.LinkPath.empty())
        TLineMark(Options.LinkPath).Clear();
}

void TSimulator::TImpl::SaveCard(bool force) {
    if (Options.CardFile.empty())
        return;
    const uint64_t revision = Inst.CardRevision();
    if (!force && (revision == SavedRevision || Inst.Acquiring()))
        return;
    SavedRevision = revision; // a failure is reported once per change, not on every pass
    try {
        ::SaveCard(Options.CardFile, Inst.Card);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varnik-sim: %s\n", e.what());
    }
}

void TSimulator::TImpl::Enqueue(const TAnswer& answer) {
    if (answer.Bytes.empty())
        return;
    if (OutPos == Out.size()) {
        Out.clear();
        OutPos = 0;
        LineDue = std::max(LineDue, Clock::now());
    } else if (OutPos > (1u << 20) && OutPos * 2 > Out.size()) {
        Out.erase(0, OutPos);
        if (VanishAt >= 0)
            VanishAt -= int64_t(OutPos);
        OutPos = 0;
    }
    if (answer.Block && Inst.Faults.VanishAfterBytes >= 0 && VanishAt < 0)
        VanishAt = int64_t(Out.size()) +
                   std::min<int64_t>(Inst.Faults.VanishAfterBytes, int64_t(answer.Bytes.size()));
    Out += answer.Bytes;
}

void TSimulator::TImpl::ReadInput() {
    char buffer[4096];
    for (size_t total = 0; total < 64 * 1024;) {
        const ssize_t n = ::read(Pty.Master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        total += size_t(n);
        if (Trace)
            Trace->Log("rx", buffer, size_t(n));
        std::lock_guard lock(Mutex);
        AdvanceRealTime();
        Bytes.append(buffer, size_t(n));
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c != '\n') {
                if (Pending.size() < MaxLine)
                    Pending += c;
                else
                    Overlong = true;
                continue;
            }
            Lines.push_back(Pending);
            if (Overlong) {
                Inst.PushError("-223,\"Too much data\"");
                Enqueue({"-223,\"Too much data\"\n", false});
            } else {
                Enqueue(Inst.Respond(Pending));
            }
            Pending.clear();
            Overlong = false;
        }
    }
}

bool TSimulator::TImpl::Pump(Clock::time_point& wakeAt, bool& wantWrite) {
    while (OutPos < Out.size()) {
        size_t limit = Out.size() - OutPos;
        if (VanishAt >= 0) {
            limit = std::min(limit, size_t(VanishAt) - OutPos);
            if (limit == 0) {
                DrainAndVanish();
                return false;
            }
        }
        size_t chunk = std::min(limit, WriteChunk);
        double bytesPerSecond = 0;
        if (Options.Pacing)
            bytesPerSecond = LineRate(Pty.Master) / 10.0;
        const auto now = Clock::now();
        if (DripGap > Clock::duration::zero()) {
            // A slow instrument between bytes: one byte, then the gap, whatever the line rate.
            chunk = 1;
            bytesPerSecond = 0;
            if (now < LineDue + DripGap) {
                wakeAt = LineDue + DripGap;
                return true;
            }
        } else if (bytesPerSecond > 0) {
            // A byte is sent once the line would have carried it: the schedule runs on from the
            // previous chunk, so sleeping late does not lower the rate.
            chunk = std::min(
                limit,
                std::max<size_t>(
                    1, size_t(bytesPerSecond * std::chrono::duration<double>(PaceChunk).count())));
            const auto due = LineDue + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(chunk / bytesPerSecond));
            if (now < due) {
                wakeAt = due;
                return true;
            }
        }
        const ssize_t n = ::write(Pty.Master, Out.data() + OutPos, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                wantWrite = true;
            return true;
        }
        if (Trace)
            Trace->Log("tx", Out.data() + OutPos, size_t(n));
        OutPos += size_t(n);
        if (DripGap > Clock::duration::zero())
            LineDue = now;
        if (bytesPerSecond > 0) {
            LineDue += std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(n / bytesPerSecond));
            if (now - LineDue > PaceSlack)
                LineDue = now;
        }
    }
    Out.clear();
    OutPos = 0;
    return true;
}

void TSimulator::TImpl::DrainAndVanish() {
    // The kernel discards unread bytes when the master closes: let the program take what was
    // sent, so that it sees the block cut at the chosen byte and then the device gone.
    Pty.AwaitTaken(DrainLimit, DrainQuiet);
    std::lock_guard lock(Mutex);
    CloseMaster();
}

void TSimulator::TImpl::CloseMaster() {
    if (OutputStopped)
        Pty.HoldOutput(false);
    OutputStopped = false;
    HasVanished = true; // before the close, so whoever sees the device gone sees this too
    Pty.CloseLine();
    VanishCv.notify_all();
}

void TSimulator::TImpl::Serve() {
    Clock::time_point wakeAt{};
    bool wantWrite = false;
    while (!Stopping) {
        bool stopped = false, acquiring = false;
        {
            std::lock_guard lock(Mutex);
            AdvanceRealTime();
            if (VanishRequested) {
                CloseMaster();
                return;
            }
            if (Inst.Faults.StopReading != OutputStopped)
                ApplyFlow(Inst.Faults.StopReading);
            stopped = OutputStopped;
            DripGap = std::chrono::milliseconds(Inst.Faults.DripMs);
            acquiring = Inst.Acquiring();
            SaveCard(false);
        }
        if (!PumpIfDue(wakeAt, wantWrite))
            return;
        pollfd fds[2] = {{Pty.Master, short((stopped ? 0 : POLLIN) | (wantWrite ? POLLOUT : 0)), 0},
                         {Pty.WakeFd, POLLIN, 0}};
        auto timeout = std::chrono::duration_cast<std::chrono::nanoseconds>(
            acquiring && Options.RealTime ? 10ms : 20ms);
        if (wakeAt != Clock::time_point{})
            timeout =
                std::min(timeout, std::max(std::chrono::nanoseconds(0), wakeAt - Clock::now()));
        const timespec ts{time_t(timeout.count() / 1000000000), long(timeout.count() % 1000000000)};
        if (ppoll(fds, 2, &ts, nullptr) < 0 && errno != EINTR) {
            std::fprintf(stderr, "varnik-sim: poll: %s\n", std::strerror(errno));
            std::this_thread::sleep_for(10ms);
        }
        if (fds[1].revents & POLLIN)
            Pty.TakeWake();
        if (fds[0].revents & POLLIN)
            ReadInput();
        else if (fds[0].revents & (POLLHUP | POLLERR))
            std::this_thread::sleep_for(10ms); // no slave side: nothing to do but not to spin
        if (fds[0].revents & POLLOUT)
            wantWrite = false;
        if (wakeAt != Clock::time_point{} && Clock::now() >= wakeAt)
            wakeAt = {};
        if (!PumpIfDue(wakeAt, wantWrite))
            return;
    }
}

TSimulator::TSimulator(TSimulatorOptions options) : Impl(std::make_unique<TImpl>()) {
    Impl->Options = std::move(options);
}

TSimulator::~TSimulator() {
    Stop();
}

void TSimulator::Start() {
    TImpl& d = *Impl;
    if (d.Started)
        throw std::logic_error("the simulator is already running");
    try {
        d.Pty.Open();
        if (!d.Options.TraceFile.empty())
            d.Trace = std::make_unique<TTrace>(d.Options.TraceFile);
        bool haveCard = false;
        if (!d.Options.CardFile.empty()) {
            struct stat st {};
            if (stat(d.Options.CardFile.c_str(), &st) == 0) {
                d.Inst.Card = LoadCard(d.Options.CardFile);
                haveCard = true;
            } else if (errno != ENOENT) {
                ThrowErrno("cannot open the card file " + d.Options.CardFile);
            }
        }
        if (!haveCard && d.Options.Demo)
            d.Inst.Card = BuildDemoCard();
        d.Inst.Faults = d.Options.Faults;
        // The file exists from the start, and a bad path shows at once.
        if (!haveCard && !d.Options.CardFile.empty())
            ::SaveCard(d.Options.CardFile, d.Inst.Card);
        d.SavedRevision = d.Inst.CardRevision();
        if (d.Inst.Faults.StopReading)
            d.ApplyFlow(true);
        if (!d.Options.LinkPath.empty())
            d.Pty.PlaceLink(d.Options.LinkPath);
        d.ClearLineMarks();
    } catch (...) {
        d.Release();
        throw;
    }
    d.Stopping = false;
    d.LastAdvance = Clock::now();
    d.LineDue = d.LastAdvance;
    d.Started = true;
    d.Thread = std::thread([&d] { d.Serve(); });
}

void TSimulator::Stop() {
    TImpl& d = *Impl;
    if (!d.Started)
        return;
    d.Stopping = true;
    d.Signal();
    d.Thread.join();
    {
        std::lock_guard lock(d.Mutex);
        if (d.OutputStopped)
            d.Pty.HoldOutput(false);
        d.OutputStopped = false;
        d.SaveCard(true);
    }
    d.Release();
    d.Started = false;
}

const std::string& TSimulator::SlavePath() const {
    return Impl->Pty.SlavePath;
}

TInstrument& TSimulator::Instrument() {
    return Impl->Inst;
}

std::unique_lock<std::mutex> TSimulator::Lock() {
    // Wakes the serving thread, so that it takes up what the caller changes as soon as the lock
    // is released.
    Impl->Signal();
    return std::unique_lock<std::mutex>(Impl->Mutex);
}

void TSimulator::SetFaults(const TFaults& faults) {
    std::lock_guard lock(Impl->Mutex);
    Impl->Inst.Faults = faults;
    if (faults.StopReading != Impl->OutputStopped)
        Impl->ApplyFlow(faults.StopReading);
    Impl->Signal();
}

std::vector<std::string> TSimulator::ReceivedLines() const {
    std::lock_guard lock(Impl->Mutex);
    return Impl->Lines;
}

void TSimulator::ClearReceivedLines() {
    std::lock_guard lock(Impl->Mutex);
    Impl->Lines.clear();
    Impl->Bytes.clear();
}

std::string TSimulator::ReceivedBytes() const {
    std::lock_guard lock(Impl->Mutex);
    return Impl->Bytes;
}

void TSimulator::Vanish() {
    TImpl& d = *Impl;
    std::unique_lock lock(d.Mutex);
    if (!d.Started || d.HasVanished) {
        d.CloseMaster();
        return;
    }
    d.VanishRequested = true;
    d.Signal();
    d.VanishCv.wait(lock, [&d] { return d.HasVanished.load(); });
}

bool TSimulator::Vanished() const {
    return Impl->HasVanished;
}
