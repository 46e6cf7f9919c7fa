#include "protocol/CommandChannel.h"

#include "platform/Conversions.h"
#include "protocol/Failures.h"
#include "protocol/LineDrain.h"
#include "protocol/Progress.h"
#include "serial/uComPort.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

// "Neplatná hlavička bloku dat\n"
const char* const InvalidBlockHeaderMessage = "Neplatn\xE1 hlavi\xE8ka bloku dat\n";
// "Příliš dlouhá odpověď přístroje"
const char* const AnswerTooLongMessage = "P\xF8\xEDli\x9A"
                                         " dlouh\xE1 odpov\xEC\xEF p\xF8\xEDstroje";
// "Přístroj neukončil odpověď včas"
const char* const AnswerTooSlowMessage = "P\xF8\xEDstroj neukon\xE8il odpov\xEC\xEF v\xE8"
                                         "as";

namespace {

const char* FaultMessage(TProtocolFault kind) {
    switch (kind) {
    case TProtocolFault::InvalidBlockHeader:
        return InvalidBlockHeaderMessage;
    case TProtocolFault::AnswerTooLong:
        return AnswerTooLongMessage;
    case TProtocolFault::AnswerTooSlow:
        return AnswerTooSlowMessage;
    }
    return InvalidBlockHeaderMessage;
}

} // namespace

EProtocolFault::EProtocolFault(TProtocolFault kind, std::string read)
    : Exception(FaultMessage(kind)), Kind(kind), Read(std::move(read)) {}

void SendCommand(ILine& port, const std::string& command, bool check) {
    port.SetAnswerPending(true);
    WriteText(port, command + "\n");
    if (!check)
        return;
    std::string answer = ReadAnswer(port);
    if (!answer.empty())
        throw ERefusal(std::move(answer));
}

int32_t ReadBlockHeader(ILine& port) {
    char start[2];
    port.Read(start, 2);
    if (start[0] != '#' || start[1] < '0' || start[1] > '9')
        throw EProtocolFault(TProtocolFault::InvalidBlockHeader, std::string(start, 2));
    std::string digits(static_cast<size_t>(start[1] - '0'), '\0');
    if (!digits.empty())
        port.Read(digits.data(), static_cast<uint32_t>(digits.size()));
    // A sign is what the common conversion takes ("+5" is 5), but a length below zero would be
    // taken as a huge unsigned count by the readers.
    const int32_t length = StrToInt(digits);
    if (length < 0)
        throw EProtocolFault(TProtocolFault::InvalidBlockHeader);
    return length;
}

bool DiscardUntilQuiet(ILine& port, std::chrono::milliseconds within) {
    return DrainUntilQuiet(port, LineQuietTime(port), within, {});
}

void PurgeLine(ILine& port) {
    // Bytes waiting mean an answer may still be on its way: then its tail is waited out too. A
    // line with nothing waiting is purged and used at once.
    const bool waiting = port.InQueue() > 0;
    port.Purge(true, true);
    if (waiting)
        DiscardUntilQuiet(port, 2 * LineQuietTime(port));
}

void ReadBlock(ILine& port, IProgress& progress, const std::string& caption,
               const std::string& query, size_t pieceSize,
               const std::function<void(uint32_t length)>& onLength,
               const std::function<void(char* piece, size_t count)>& onPiece) {
    TProgressGuard guard(progress, caption, 100);
    PurgeLine(port);
    SendCommand(port, query, false);
    // At most nine digits, never negative.
    const auto length = static_cast<uint32_t>(ReadBlockHeader(port));
    // The data and the trailer byte; the last piece may reach past the data, as the readers
    // have always read it.
    const uint64_t announced = uint64_t{length} + 1;
    port.SetOwed(announced);
    progress.SetRange(0, ClampToInt(length));
    if (onLength)
        onLength(length);
    std::vector<char> piece(pieceSize);
    const TCancelToken* cancel = port.CancelToken();
    uint32_t total = 0;
    while (total < length) {
        if (cancel)
            cancel->ThrowIfCancelled();
        total += port.Read(piece.data(), static_cast<uint32_t>(pieceSize));
        port.SetOwed(announced > total ? announced - total : 0);
        onPiece(piece.data(), pieceSize);
        progress.SetPosition(ClampToInt(total));
    }
    char trailer;
    port.Read(&trailer, 1);
    port.SetOwed(0);
    port.SetAnswerPending(false);
}

std::string ReadAnswer(ILine& port) {
    const auto deadline =
        port.Now() + AnswerLineTime * std::chrono::milliseconds(port.ReadTimeoutMs());
    std::string line;
    for (;;) {
        char byte = 0;
        port.Read(&byte, 1);
        if (byte == '\n') {
            port.SetAnswerPending(false);
            return line;
        }
        std::optional<TProtocolFault> failure;
        if (line.size() == MaxAnswerLine)
            failure = TProtocolFault::AnswerTooLong;
        else if (port.Now() > deadline)
            failure = TProtocolFault::AnswerTooSlow;
        if (failure) {
            // What is waiting of the runaway line goes now; the session waits out the rest, with
            // the operator told, before the next command.
            port.Purge(true, true);
            throw EProtocolFault(*failure);
        }
        line.push_back(byte);
    }
}

std::string Query(ILine& port, const std::string& command) {
    SendCommand(port, command, false);
    return ReadAnswer(port);
}
