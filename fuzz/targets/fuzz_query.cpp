// Fuzzes the two line exchanges of the command channel with the input as the instrument's line:
// Query must return exactly the bytes before the first line feed, and SendCommand with the check
// must accept an empty line and throw any other line as the message, byte for byte. Both must
// write the command and one line feed, and take nothing after the line feed.

#include "support/FuzzCheck.h"
#include "support/FuzzLine.h"

#include "protocol/CommandChannel.h"
#include "serial/uComPort.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

const std::string Command = ":SYST:ERR?";
const std::string Acknowledged = ":INIT";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > TFuzzLine::MaxInput)
        return 0;
    const std::string_view stream(reinterpret_cast<const char*>(data), size);
    const size_t lineFeed = stream.find('\n');
    const size_t left = lineFeed == std::string_view::npos ? 0 : size - lineFeed - 1;
    const bool tooLong = (lineFeed == std::string_view::npos ? size : lineFeed) > MaxAnswerLine;
    TFuzzLine link;

    link.Load(data, size);
    try {
        const std::string answer = Query(link.Port, Command);
        FUZZ_CHECK(lineFeed != std::string_view::npos && !tooLong);
        FUZZ_CHECK(answer == stream.substr(0, lineFeed));
        FUZZ_CHECK(link.Unread() == left);
    } catch (const EComPort& e) {
        FUZZ_CHECK(e.ErrorCode == 9998);
        FUZZ_CHECK(lineFeed == std::string_view::npos && !tooLong);
    } catch (const Exception& e) {
        FUZZ_CHECK(tooLong && e.Message == AnswerTooLongMessage);
        FUZZ_CHECK(link.Unread() == 0);
    }
    FUZZ_CHECK(link.TakeSent() == Command + "\n");

    link.Load(data, size);
    try {
        SendCommand(link.Port, Acknowledged, true);
        FUZZ_CHECK(lineFeed == 0);
        FUZZ_CHECK(link.Unread() == left);
    } catch (const EComPort& e) {
        FUZZ_CHECK(e.ErrorCode == 9998);
        FUZZ_CHECK(lineFeed == std::string_view::npos && !tooLong);
    } catch (const Exception& e) {
        if (tooLong) {
            FUZZ_CHECK(e.Message == AnswerTooLongMessage);
            FUZZ_CHECK(link.Unread() == 0);
            return 0;
        }
        FUZZ_CHECK(lineFeed != std::string_view::npos && lineFeed > 0);
        FUZZ_CHECK(e.Message == stream.substr(0, lineFeed));
        FUZZ_CHECK(link.Unread() == left);
    }
    FUZZ_CHECK(link.TakeSent() == Acknowledged + "\n");
    return 0;
}
