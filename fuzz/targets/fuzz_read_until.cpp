// Fuzzes ReadUntil with terminators of one to four bytes: the first input byte gives the length,
// the next bytes the terminator, the rest arrives on the port. The result must be exactly the
// bytes before the first occurrence of the terminator (overlapping partial matches included),
// with the terminator consumed and every later byte left unread; no occurrence means the
// port's time-out.

#include "support/FuzzCheck.h"
#include "support/FuzzLine.h"

#include "serial/uComPort.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > TFuzzLine::MaxInput)
        return 0;
    const size_t termLength = 1 + data[0] % 4;
    if (size < 1 + termLength)
        return 0;
    const std::string terminator(reinterpret_cast<const char*>(data + 1), termLength);
    const std::string_view stream(reinterpret_cast<const char*>(data + 1 + termLength),
                                  size - 1 - termLength);
    const size_t found = stream.find(terminator);

    TFuzzLine link;
    link.Load(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    try {
        const std::string text = ReadUntil(link.Port, terminator);
        FUZZ_CHECK(found != std::string_view::npos);
        FUZZ_CHECK(text == stream.substr(0, found));
        const size_t left = stream.size() - found - termLength;
        FUZZ_CHECK(link.Unread() == left);
    } catch (const EComPort& e) {
        FUZZ_CHECK(e.ErrorCode == 9998);
        FUZZ_CHECK(found == std::string_view::npos);
    }
    return 0;
}
