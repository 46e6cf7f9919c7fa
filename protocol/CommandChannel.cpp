#include "protocol/CommandChannel.h"

#include "platform/Conversions.h"
#include "protocol/Progress.h"
#include "serial/uComPort.h"

#include <algorithm>
#include <chrono>
#include <vector>

// "Neplatná hlavička bloku dat\n"
const char* const InvalidBlockHeaderMessage = "Neplatn\xE1 hlavi\xE8ka bloku dat\n";
// "Příliš dlouhá odpověď přístroje"
const char* const AnswerTooLongMessage = "P\xF8\xEDli\x9A"
                                         " dlouh\xE1 odpov\xEC\xEF p\xF8\xEDstroje";
// "Přístroj neukončil odpověď včas"
const char* const AnswerTooSlowMessage = "P\xF8\xEDstroj neukon\xE8il odpov\xEC\xEF v\xE8"
                                         "as";

void SendCommand(ILine& port, const std::string& command, bool check) {
    WriteText(port, command + "\n");
    if (!check)
        return;
    std::string answer = ReadAnswer(port);
    if (!answer.empty())
        throw Exception(std::move(answer));
}

int32_t ReadBlockHeader(ILine& port) {
    char start[2];
    port.Read(start, 2);
    if (start[0] != '#' || start[1] < '0' || start[1] > '9')
        throw Exception(InvalidBlockHeaderMessage);
    std::string digits(static_cast<size_t>(start[1] - '0'), '\0');
    if (!digits.empty())
        port.Read(digits.data(), static_cast<uint32_t>(digits.size()));
    // A sign is what the common conversion takes ("+5" is 5), but a length below zero would be
    // taken as a huge unsigned count by the readers.
    const int32_t length = StrToInt(digits);
    if (length < 0)
        throw Exception(InvalidBlockHeaderMessage);
    return length;
}

void PurgeLine(ILine& port) {
    const auto timeout = std::chrono::milliseconds(port.ReadTimeoutMs());
    const auto quiet = std::min<ILine::TClock::duration>(std::chrono::milliseconds(20), timeout);
    const auto deadline = port.Now() + timeout;
    port.Purge(true, true);
    auto lastArrival = port.Now();
    for (auto now = lastArrival; now < deadline; now = port.Now()) {
        if (port.InQueue() > 0) {
            // Still arriving: keep the sender going until it is through.
            port.Purge(true, false);
            lastArrival = now;
        } else if (now - lastArrival >= quiet) {
            return;
        }
        port.Sleep(std::chrono::milliseconds(1));
    }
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
    progress.SetRange(0, ClampToInt(length));
    if (onLength)
        onLength(length);
    std::vector<char> piece(pieceSize);
    uint32_t total = 0;
    while (total < length) {
        total += port.Read(piece.data(), static_cast<uint32_t>(pieceSize));
        onPiece(piece.data(), pieceSize);
        progress.SetPosition(ClampToInt(total));
    }
    char trailer;
    port.Read(&trailer, 1);
}

std::string ReadAnswer(ILine& port) {
    const auto deadline =
        port.Now() + AnswerLineTime * std::chrono::milliseconds(port.ReadTimeoutMs());
    std::string line;
    for (;;) {
        char byte = 0;
        port.Read(&byte, 1);
        if (byte == '\n')
            return line;
        const char* failure = nullptr;
        if (line.size() == MaxAnswerLine)
            failure = AnswerTooLongMessage;
        else if (port.Now() > deadline)
            failure = AnswerTooSlowMessage;
        if (failure) {
            // Whatever else of the runaway line is on its way must not be read as the next answer.
            PurgeLine(port);
            throw Exception(failure);
        }
        line.push_back(byte);
    }
}

std::string Query(ILine& port, const std::string& command) {
    SendCommand(port, command, false);
    return ReadAnswer(port);
}
