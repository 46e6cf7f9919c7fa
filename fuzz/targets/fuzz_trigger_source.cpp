// Fuzzes StrToTriggerSource with the input as the instrument's text. Checks that bit 7 never
// appears, that the mask survives a trip through TriggerSourceToStr, that appending text never
// clears a bit (every token found still occurs), and that TriggerSourceToStr of the first input
// byte reads back as that byte without bit 7.

#include "support/FuzzCheck.h"

#include "protocol/varnik.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const uint8_t mask = StrToTriggerSource(text);
    FUZZ_CHECK((mask & 0x80) == 0);
    FUZZ_CHECK(StrToTriggerSource(TriggerSourceToStr(mask)) == mask);

    const std::string doubled = std::string(text) + std::string(text);
    FUZZ_CHECK((StrToTriggerSource(doubled) & mask) == mask);

    if (size > 0) {
        const std::string tokens = TriggerSourceToStr(data[0]);
        FUZZ_CHECK(StrToTriggerSource(tokens) == (data[0] & 0x7F));
        FUZZ_CHECK(tokens.find(' ') == std::string::npos);
    }
    return 0;
}
