// Fuzzes ReadErrorQueue with the input as the instrument's answers to ":SYST:ERR?", arriving after
// the purge and the first query. Checks that the loop stays bounded at eight queries, that each
// listed line is an answer exactly as sent, in order, that it stops only at an answer whose code
// reads as a number, that nothing but the port's time-out and the message of a line past the
// longest answer taken are thrown, and the progress window.

#include "support/CheckedProgress.h"
#include "support/FuzzCheck.h"
#include "support/FuzzLine.h"
#include "support/StreamModel.h"

#include "protocol/CommandChannel.h"
#include "protocol/ErrorQueue.h"
#include "serial/uComPort.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string ErrorQuery = ":SYST:ERR?\n";

// Whether a "%d" conversion can read a number at the start of the line at all.
bool StartsWithInteger(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
        ++i;
    if (i < line.size() && (line[i] == '+' || line[i] == '-'))
        ++i;
    return i < line.size() && line[i] >= '0' && line[i] <= '9';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > TFuzzLine::MaxInput)
        return 0;
    const TLines answers =
        SplitLines(std::string_view(reinterpret_cast<const char*>(data), size), MaxAnswerLine);

    TFuzzLine link;
    link.ReplyAfterCommand(data, size);
    TCheckedProgress progress;
    progress.OnPosition = [&](int listed) {
        FUZZ_CHECK(listed >= 1 && static_cast<size_t>(listed) <= answers.End.size());
    };

    std::vector<std::string> lines = {"left from before"};
    bool timedOut = false, tooLong = false;
    try {
        ReadErrorQueue(link.Port, progress, lines);
    } catch (const EComPort& e) {
        FUZZ_CHECK(e.ErrorCode == 9998);
        timedOut = true;
    } catch (const Exception& e) {
        if (e.Message != AnswerTooLongMessage)
            FUZZ_UNEXPECTED(e);
        tooLong = true;
        FUZZ_CHECK(link.Unread() == 0);
    }
    link.EndReply();
    progress.CheckFinished();

    FUZZ_CHECK(lines.size() <= static_cast<size_t>(ErrorQueueMaxEntries));
    FUZZ_CHECK(lines.size() <= answers.Text.size());
    for (size_t i = 0; i < lines.size(); ++i)
        FUZZ_CHECK(lines[i] == answers.Text[i]);

    size_t queries;
    if (timedOut || tooLong) {
        FUZZ_CHECK(lines.size() == answers.Text.size());
        FUZZ_CHECK(answers.TooLong == tooLong);
        queries = lines.size() + 1;
    } else if (lines.size() == static_cast<size_t>(ErrorQueueMaxEntries)) {
        queries = lines.size();
    } else {
        FUZZ_CHECK(lines.size() < answers.Text.size());
        FUZZ_CHECK(StartsWithInteger(answers.Text[lines.size()]));
        queries = lines.size() + 1;
    }
    std::string expectedSent;
    for (size_t i = 0; i < queries; ++i)
        expectedSent += ErrorQuery;
    FUZZ_CHECK(link.TakeSent() == expectedSent);
    if (!timedOut && !tooLong) {
        const size_t left = size - answers.End[queries - 1];
        FUZZ_CHECK(link.Unread() == left);
    }
    return 0;
}
