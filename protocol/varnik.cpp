/*
 * Converts the instrument's packed values to text, numbers and date-times, and trigger sources in
 * both directions. No function keeps state, so they can be called in any order. The two
 * trigger-source functions share one token table, in which a token's position is its bit number.
 */
#include "varnik.h"

#include <cstdio>

namespace {

// 0x37 gives 37. The nibbles are not checked: 0x1F gives 10 + 15 = 25.
int FromBcd(uint8_t b) {
    return 10 * (b >> 4) + (b & 0x0F);
}

} // namespace

std::string DigitalMaskToStr(uint8_t mask) {
    std::string text = "#B00000000";
    // Bit 0 goes to index 9, the last digit, so 0x05 gives "#B00000101".
    for (int i = 0; i < 8; ++i)
        if (mask & (1u << i))
            text[9 - i] = '1';
    return text;
}

std::string TimeStampToStr(TBcdTimeStamp stamp) {
    // "20" + six two-digit fields + a Hundredths of up to three digits, plus separators.
    char text[32];
    // Hex output of a packed BCD byte is its decimal reading, 0x24 printing as 24; Hundredths is
    // plain binary and needs %d.
    const int n = std::snprintf(text, sizeof text, "20%02x.%02x.%02x %02x:%02x:%02x.%02d",
                                stamp.Year, stamp.Month, stamp.Day, stamp.Hour, stamp.Minute,
                                stamp.Second, stamp.Hundredths);
    return std::string(text, n);
}

TDateTime TimeStampToDateTime(TBcdTimeStamp stamp) {
    const TDateTime date =
        EncodeDate(2000 + FromBcd(stamp.Year), FromBcd(stamp.Month), FromBcd(stamp.Day));
    const TDateTime time = EncodeTime(FromBcd(stamp.Hour), FromBcd(stamp.Minute),
                                      FromBcd(stamp.Second), stamp.Hundredths * 10);
    return date + time;
}

void ReverseBytes(void* buffer, size_t count) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    // j is one past the upper byte. An odd count leaves the middle byte in place, and 0 or 1 swaps
    // nothing.
    for (size_t i = 0, j = count; i + 1 < j; ++i, --j) {
        const uint8_t t = bytes[i];
        bytes[i] = bytes[j - 1];
        bytes[j - 1] = t;
    }
}

uint8_t StrToTriggerSource(std::string_view text) {
    uint8_t mask = 0;
    for (int bit = 0; bit < 7; ++bit)
        if (text.find(TriggerTokens[bit]) != std::string_view::npos)
            mask |= static_cast<uint8_t>(1u << bit);
    return mask;
}

std::string TriggerSourceToStr(uint8_t mask) {
    std::string text;
    for (int bit = 0; bit < 7; ++bit) {
        if (!(mask & (1u << bit)))
            continue;
        if (!text.empty())
            text += ',';
        text += TriggerTokens[bit];
    }
    return text;
}
