#include "protocol/ErrorQueue.h"

#include "protocol/CommandChannel.h"
#include "protocol/Progress.h"
#include "protocol/ScanText.h"
#include "serial/uComPort.h"

namespace {

// "Načítám frontu chyb"
constexpr const char* ErrorQueueCaption = "Na\xE8\xEDt\xE1m frontu chyb";

} // namespace

void ReadErrorQueue(ILine& port, IProgress& progress, std::vector<std::string>& lines) {
    TProgressGuard guard(progress, ErrorQueueCaption, ErrorQueueMaxEntries);
    lines.clear();
    PurgeLine(port);
    for (int i = 0; i < ErrorQueueMaxEntries; ++i) {
        std::optional<std::string> line = ReadFirstError(port);
        if (!line)
            break;
        lines.push_back(std::move(*line));
        progress.SetPosition(static_cast<int>(lines.size()));
    }
}

std::optional<std::string> ReadFirstError(ILine& port) {
    std::string line = Query(port, ":SYST:ERR?");
    std::string_view text = line;
    int code = 0;
    // A line without a readable code is shown too: the operator may make sense of it.
    if (ScanInt(text, code) && code == 0)
        return std::nullopt;
    return line;
}
