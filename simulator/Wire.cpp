#include "simulator/Wire.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

std::string FormatShortest(float value) {
    if (value == 0)
        return "0"; // never "-0"
    char buffer[64];
    // Without a precision, to_chars picks the fewest digits that read back exactly, and it ignores
    // the locale, so the decimal point stays a point.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        throw std::logic_error("float does not format");
    return std::string(buffer, result.ptr);
}

namespace {

std::string FormatFixed(float value, int decimals) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return "0";
    return std::string(buffer, result.ptr);
}

std::string Hex(uint8_t value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#H%X", unsigned(value));
    return buffer;
}

} // namespace

std::string FormatCatalogEntry(uint32_t index, const TCardRecording& recording) {
    const TTriggerSettings& s = recording.Settings;
    const float values[4] = {s.Timer, s.AlarmLow, s.AlarmHigh, s.AlarmTInt};
    const std::string head = std::to_string(index) + "," +
                             std::to_string(recording.Samples.size()) + "," + Hex(s.TriggerSource) +
                             "," + Hex(s.ExtRising) + "," + Hex(s.ExtFalling);
    // As many decimals as fit: the shortest exact form, else fewer decimals until the entry fits.
    for (int decimals = 10; decimals >= 0; --decimals) {
        std::string entry = head;
        for (float v : values)
            entry += "," + (decimals == 10 ? FormatShortest(v) : FormatFixed(v, decimals));
        if (entry.size() < CatalogEntrySize) {
            entry.resize(CatalogEntrySize - 1, ' ');
            entry += '\n';
            return entry;
        }
    }
    // Only values far outside every range the instrument accepts get here.
    throw std::logic_error("catalog entry does not fit");
}

void EncodeSample(const TFSData& sample, char* out) {
    std::memcpy(out, &sample, sizeof sample);
    uint32_t bits;
    std::memcpy(&bits, &sample.AnalogIn, 4);
    // Overwrites the host-order copy of AnalogIn: 1.0 has the bits 3F800000 and goes out as 3F 80
    // 00 00. The other fields keep the host's byte order.
    out[12] = char(bits >> 24);
    out[13] = char(bits >> 16);
    out[14] = char(bits >> 8);
    out[15] = char(bits);
}

TFSData DecodeSample(const char* in) {
    TFSData sample;
    std::memcpy(&sample, in, sizeof sample);
    const auto* b = reinterpret_cast<const uint8_t*>(in + 12);
    // Widened before shifting, since a first byte of 80 or more would not fit a signed int.
    const uint32_t bits = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    std::memcpy(&sample.AnalogIn, &bits, 4);
    return sample;
}

std::string BlockHeader(uint64_t length, bool badMarker) {
    const std::string digits = std::to_string(length);
    // The digit count is a single character, so 999999999 is the longest length; 960 gives
    // "#3960".
    if (digits.size() > 9)
        throw std::length_error("block too long for its header");
    return std::string(badMarker ? "X" : "#") + char('0' + digits.size()) + digits;
}
