/*
 * Sets the instrument's date and time with acknowledged commands and reads both back as one line
 * of text. Each setter formats its half of a TDateTime and leaves it to SendCommand to throw
 * ERefusal when the answer line is not empty. The reader queries both halves and builds the text
 * only once every field has parsed.
 */
#include "protocol/Clock.h"

#include "protocol/CommandChannel.h"
#include "protocol/ScanText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// printf's "%05.2f", but always with the point, whatever the C locale says.
std::string FormatSeconds(float seconds) {
    // The longest finite float takes a sign, 39 digits, the point and two decimals, 43 characters
    // in all.
    char digits[64];
    const auto [end, ec] =
        std::to_chars(digits, digits + sizeof digits, double{seconds}, std::chars_format::fixed, 2);
    std::string text(digits, ec == std::errc() ? end : digits);
    // 7.5 gives "7.50", four characters, and becomes "07.50"; 12.25 already fills the width.
    if (text.size() < 5) {
        // Zeros go after the sign; the words "nan" and "inf" are padded with blanks.
        const bool finite = std::isfinite(seconds);
        const size_t at = finite && !text.empty() && text.front() == '-' ? 1 : 0;
        text.insert(finite ? at : 0, 5 - text.size(), finite ? '0' : ' ');
    }
    return text;
}

} // namespace

void SetInstrumentDate(ILine& port, TDateTime date) {
    const TDateParts parts = DecodeDate(date);
    char command[64];
    std::snprintf(command, sizeof command, ":SYST:DATE %04u,%02u,%02u",
                  static_cast<unsigned>(parts.Year), static_cast<unsigned>(parts.Month),
                  static_cast<unsigned>(parts.Day));
    SendCommand(port, command, true);
}

void SetInstrumentTime(ILine& port, TDateTime time) {
    const TTimeParts parts = DecodeTime(time);
    char command[64];
    std::snprintf(command, sizeof command, ":SYST:TIME %02u,%02u,%02u.%03u",
                  static_cast<unsigned>(parts.Hour), static_cast<unsigned>(parts.Minute),
                  static_cast<unsigned>(parts.Second), static_cast<unsigned>(parts.Millisecond));
    SendCommand(port, command, true);
}

bool ReadInstrumentClock(ILine& port, std::string& text) {
    // Both queries go out before either answer is judged, so the line is left in step.
    const std::string dateLine = Query(port, ":SYST:DATE?");
    const std::string timeLine = Query(port, ":SYST:TIME?");

    uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    float seconds = 0;
    std::string_view date = dateLine;
    // The scans consume the view from the front, so their order is the field order, and the first
    // mismatch returns before `text` is touched.
    if (!ScanUnsigned(date, year) || !ScanChar(date, ',') || !ScanUnsigned(date, month) ||
        !ScanChar(date, ',') || !ScanUnsigned(date, day))
        return false;
    std::string_view time = timeLine;
    if (!ScanUnsigned(time, hour) || !ScanChar(time, ',') || !ScanUnsigned(time, minute) ||
        !ScanChar(time, ',') || !ScanFloat(time, seconds))
        return false;

    // "%04d.%02d.%02d %02d.%02d.%05.2f"
    char head[64];
    // Five numbers of up to 11 characters, five separators and the terminator make 61, so whatever
    // was scanned fits.
    std::snprintf(head, sizeof head, "%04d.%02d.%02d %02d.%02d.", static_cast<int>(year),
                  static_cast<int>(month), static_cast<int>(day), static_cast<int>(hour),
                  static_cast<int>(minute));
    text = head + FormatSeconds(seconds);
    return true;
}
