// Fuzzes ReadInstrumentClock with the input as the answers to ":SYST:DATE?" and ":SYST:TIME?".
// An answer that does not parse must give false with the text untouched, never an exception;
// only running out of lines may end it with the port's time-out. Checks the queries sent and that
// the exchange takes whole answer lines and nothing more.

#include "support/FuzzCheck.h"
#include "support/FuzzLine.h"
#include "support/StreamModel.h"

#include "protocol/Clock.h"
#include "protocol/CommandChannel.h"
#include "serial/uComPort.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {
const std::string DateQuery = ":SYST:DATE?\n";
const std::string TimeQuery = ":SYST:TIME?\n";
const std::string Untouched = "untouched";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > TFuzzLine::MaxInput)
        return 0;
    TFuzzLine link;
    link.Load(data, size);
    const TLines lines =
        SplitLines(std::string_view(reinterpret_cast<const char*>(data), size), MaxAnswerLine);

    std::string text = Untouched;
    bool parsed = false, timedOut = false, tooLong = false;
    try {
        parsed = ReadInstrumentClock(link.Port, text);
    } catch (const EComPort& e) {
        FUZZ_CHECK(e.ErrorCode == 9998);
        timedOut = true;
    } catch (const Exception& e) {
        if (e.Message != AnswerTooLongMessage)
            FUZZ_UNEXPECTED(e);
        tooLong = true;
        FUZZ_CHECK(link.Unread() == 0);
    }

    size_t queries;
    if (timedOut || tooLong) {
        FUZZ_CHECK(lines.Text.size() < 2);
        FUZZ_CHECK(lines.TooLong == tooLong);
        queries = lines.Text.size() + 1;
        FUZZ_CHECK(text == Untouched);
    } else {
        // Either both answers were read, or the first did not parse and the second was not asked.
        FUZZ_CHECK(!lines.Text.empty());
        const size_t consumed = size - link.Unread();
        FUZZ_CHECK(consumed == lines.End[0] || (lines.End.size() > 1 && consumed == lines.End[1]));
        queries = consumed == lines.End[0] ? 1 : 2;
        FUZZ_CHECK(parsed || text == Untouched);
        if (parsed) {
            FUZZ_CHECK(queries == 2);
            FUZZ_CHECK(!text.empty() && text != Untouched);
            FUZZ_CHECK(text.find('\n') == std::string::npos);
        }
    }
    const std::string expectedSent = queries == 1 ? DateQuery : DateQuery + TimeQuery;
    FUZZ_CHECK(link.TakeSent() == expectedSent);
    return 0;
}
