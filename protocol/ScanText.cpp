/*
 * Reads numbers and single characters from the front of a text, in the manner of scanf. On success
 * a scanner removes what it consumed, so calls can be chained along one line; on failure it leaves
 * both the text and the value untouched. ScanUnsigned and ScanHex share ScanModular. The number
 * scanners skip leading white space, while ScanChar does not.
 */
#include "protocol/ScanText.h"

#include <charconv>
#include <climits>
#include <system_error>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Skips the white space and an optional sign; `pos` is left on the first digit.
size_t SkipSpaceAndSign(std::string_view text, bool& negative) {
    size_t pos = 0;
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
    negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    return pos;
}

bool ScanModular(std::string_view& text, uint32_t& value, int base) {
    bool negative = false;
    size_t pos = SkipSpaceAndSign(text, negative);
    // The prefix is skipped only when a hex digit follows it; "0xg" reads as 0 and leaves "xg".
    if (base == 16 && pos + 2 < text.size() && text[pos] == '0' &&
        (text[pos + 1] == 'x' || text[pos + 1] == 'X') && HexValue(text[pos + 2]) >= 0)
        pos += 2;
    uint32_t result = 0;
    const size_t first = pos;
    for (; pos < text.size(); ++pos) {
        const int digit = HexValue(text[pos]);
        if (digit < 0 || digit >= base)
            break;
        // Overflow wraps modulo 2^32, so "4294967297" gives 1.
        result = result * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
    }
    if (pos == first)
        return false;
    // A minus sign is accepted and wraps too: "-1" gives 4294967295.
    value = negative ? 0u - result : result;
    text.remove_prefix(pos);
    return true;
}

} // namespace

bool ScanUnsigned(std::string_view& text, uint32_t& value) {
    return ScanModular(text, value, 10);
}

bool ScanHex(std::string_view& text, uint32_t& value) {
    return ScanModular(text, value, 16);
}

bool ScanInt(std::string_view& text, int& value) {
    bool negative = false;
    size_t pos = SkipSpaceAndSign(text, negative);
    const size_t first = pos;
    // Kept negative, since INT_MIN has no positive counterpart.
    long long result = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        result = result * 10 - (text[pos] - '0');
        // Holding the result one below INT_MIN remembers the overflow and keeps long digit runs
        // from overflowing long long.
        if (result < INT_MIN)
            result = static_cast<long long>(INT_MIN) - 1;
    }
    if (pos == first)
        return false;
    // Out-of-range input is clamped: "2147483648" gives INT_MAX, while "-2147483648" is exactly
    // INT_MIN.
    if (negative)
        value = result < INT_MIN ? INT_MIN : static_cast<int>(result);
    else
        value = -result > INT_MAX ? INT_MAX : static_cast<int>(-result);
    text.remove_prefix(pos);
    return true;
}

bool ScanFloat(std::string_view& text, float& value) {
    size_t pos = 0;
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
    // from_chars takes a minus but not a plus.
    if (pos < text.size() && text[pos] == '+' && !(pos + 1 < text.size() && text[pos + 1] == '-'))
        ++pos;
    const char* begin = text.data() + pos;
    const char* end = text.data() + text.size();
    float result = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, result, std::chars_format::general);
    // A number outside the range of float fails here just like text that is no number.
    if (ec != std::errc())
        return false;
    value = result;
    // Measured from the start of the text, so the skipped white space and plus sign go as well.
    text.remove_prefix(static_cast<size_t>(ptr - text.data()));
    return true;
}

bool ScanChar(std::string_view& text, char c) {
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}
