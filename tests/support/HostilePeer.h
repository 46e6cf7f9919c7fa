#pragma once
// An instrument on a pseudo-terminal that turns hostile once asked something: from the first
// command line on it drips one byte at a time or floods as fast as the line takes, never sending a
// line feed, until told to calm down; from then on it answers every line it receives with one
// reply. Header-only, for the tests and the benchmark of the answer bounds.

#include "RawPty.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

class THostilePeer {
public:
    enum class TMode { Drip, Flood };

    THostilePeer(TMode mode, std::chrono::milliseconds dripInterval, std::string calmReply)
        : Pty(OpenRawPty()), Mode(mode), DripInterval(dripInterval),
          CalmReply(std::move(calmReply)) {
        Server = std::thread([this] { Serve(); });
    }
    ~THostilePeer() {
        Stopping = true;
        Server.join();
        close(Pty.SlaveKeeper);
        close(Pty.Master);
    }
    THostilePeer(const THostilePeer&) = delete;
    THostilePeer& operator=(const THostilePeer&) = delete;

    const std::string& SlavePath() const { return Pty.Slave; }
    // Stops the hostile stream; lines received from now on get the calm reply.
    void Calm() { Calmed = true; }
    size_t BytesSent() const { return Sent; }

private:
    void Serve() {
        const std::string flood(4096, 'x');
        bool hostile = false;
        size_t pendingLines = 0;
        auto nextDrip = std::chrono::steady_clock::now();
        while (!Stopping) {
            pollfd p{Pty.Master, POLLIN, 0};
            poll(&p, 1, hostile && !Calmed && Mode == TMode::Flood ? 0 : 5);
            char buffer[4096];
            const ssize_t n = read(Pty.Master, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] != '\n')
                    continue;
                if (Calmed)
                    ++pendingLines;
                else
                    hostile = true;
            }
            if (Calmed) {
                for (; pendingLines > 0; --pendingLines)
                    WriteAll(CalmReply);
            } else if (hostile && Mode == TMode::Flood) {
                const ssize_t w = write(Pty.Master, flood.data(), flood.size());
                if (w > 0)
                    Sent += static_cast<size_t>(w);
                else
                    PollOut(5);
            } else if (hostile && std::chrono::steady_clock::now() >= nextDrip) {
                WriteAll("7");
                nextDrip = std::chrono::steady_clock::now() + DripInterval;
            }
        }
    }
    void WriteAll(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size() && !Stopping) {
            const ssize_t w = write(Pty.Master, bytes.data() + done, bytes.size() - done);
            if (w > 0) {
                done += static_cast<size_t>(w);
                Sent += static_cast<size_t>(w);
            } else {
                PollOut(5);
            }
        }
    }
    void PollOut(int ms) {
        pollfd p{Pty.Master, POLLOUT, 0};
        poll(&p, 1, ms);
    }

    TRawPty Pty;
    TMode Mode;
    std::chrono::milliseconds DripInterval;
    std::string CalmReply;
    std::atomic<bool> Stopping{false}, Calmed{false};
    std::atomic<size_t> Sent{0};
    std::thread Server;
};
