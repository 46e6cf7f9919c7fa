/*
 * Carries the exchanges with the instrument that the other protocol code is built on. SendCommand
 * writes a line and can wait for the acknowledgement; Query pairs it with a one-line answer;
 * ReadBlock purges the line, sends its query and reads header, body and trailer in that order.
 * Each answer has to be read to its end, or the rest would be taken for the start of the next one.
 */
#include "protocol/CommandChannel.h"

#include "platform/Conversions.h"
#include "protocol/Progress.h"
#include "serial/uComPort.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

// "Neplatná hlavička bloku dat\n"
const char* const InvalidBlockHeaderMessage = "Neplatn\xE1 hlavi\xE8ka bloku dat\n";

namespace {

// The progress interface counts in int; a block can announce more than that.
int ProgressValue(uint32_t value) {
    return static_cast<int>(std::min<uint32_t>(value, INT_MAX));
}

} // namespace

void SendCommand(TComPort& port, const std::string& command, bool check) {
    WriteText(port, command + "\n");
    if (!check)
        return;
    std::string answer = ReadUntil(port, "\n");
    if (!answer.empty())
        throw Exception(std::move(answer));
}

int32_t ReadBlockHeader(TComPort& port) {
    char start[2];
    port.Read(start, 2);
    if (start[0] != '#' || start[1] < '0' || start[1] > '9')
        throw Exception(InvalidBlockHeaderMessage);
    // The digit after '#' says how many length digits follow: "#3120" reads "120" and returns 120.
    std::string digits(static_cast<size_t>(start[1] - '0'), '\0');
    if (!digits.empty())
        port.Read(digits.data(), static_cast<uint32_t>(digits.size()));
    // A signed length would be taken as a huge unsigned count by the readers.
    if (digits.find_first_of("+-") != std::string::npos)
        throw Exception(InvalidBlockHeaderMessage);
    return StrToInt(digits);
}

void PurgeLine(TComPort& port) {
    using Clock = std::chrono::steady_clock;
    const auto timeout = std::chrono::milliseconds(port.ReadTimeout);
    // A read time-out shorter than 20 ms also shortens the quiet period.
    const auto quiet = std::min<Clock::duration>(std::chrono::milliseconds(20), timeout);
    const auto deadline = Clock::now() + timeout;
    port.Purge(true, true);
    auto lastArrival = Clock::now();
    for (auto now = lastArrival; now < deadline; now = Clock::now()) {
        if (port.InQueue() > 0) {
            // Still arriving: keep the sender going until it is through.
            port.Purge(true, false);
            // Each arrival restarts the quiet period, but the deadline stays fixed, so a sender
            // that never stops cannot hold the loop.
            lastArrival = now;
        } else if (now - lastArrival >= quiet) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ReadBlock(TComPort& port, IProgress& progress, const std::string& caption,
               const std::string& query, size_t pieceSize,
               const std::function<void(uint32_t length)>& onLength,
               const std::function<void(char* piece, size_t count)>& onPiece) {
    // Created first, so the window also closes when the purge, the query or a read throws.
    TProgressGuard guard(progress, caption, 100);
    PurgeLine(port);
    SendCommand(port, query, false);
    // At most nine digits without a sign: never negative.
    const auto length = static_cast<uint32_t>(ReadBlockHeader(port));
    progress.SetRange(0, ProgressValue(length));
    if (onLength)
        onLength(length);
    std::vector<char> piece(pieceSize);
    uint32_t total = 0;
    while (total < length) {
        total += port.Read(piece.data(), static_cast<uint32_t>(pieceSize));
        // The same buffer serves all the pieces, so onPiece must copy what it wants to keep. It
        // may also change the bytes in place.
        onPiece(piece.data(), pieceSize);
        progress.SetPosition(ProgressValue(total));
    }
    char trailer;
    // The byte after the body is read and dropped so that it does not lead the next answer.
    port.Read(&trailer, 1);
}

std::string Query(TComPort& port, const std::string& command) {
    SendCommand(port, command, false);
    return ReadUntil(port, "\n");
}
