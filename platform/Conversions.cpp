#include "Conversions.h"

#include "platform/Exception.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// from_chars takes no leading '+'; the framework does, so it is stripped here. Returns false when
// the sign is followed by another sign, which from_chars would otherwise accept after a '+'.
bool SplitPlus(std::string_view& text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+'))
            return false;
    }
    return true;
}

// The decimal grammar: [sign] (digits [. digits] | . digits) [(e|E) [sign] digits]. Sets
// `order` to the power of ten of the leading significant digit (saturated), used to tell an
// overflow from an underflow when from_chars reports the value out of range.
bool IsDecimalNumber(std::string_view text, long& order) {
    size_t i = 0;
    const size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    long digitsBeforePoint = 0, firstSignificant = -1, position = 0;
    bool anyDigit = false;
    for (; i < n && IsDigit(text[i]); ++i, ++position) {
        anyDigit = true;
        if (firstSignificant < 0 && text[i] != '0')
            firstSignificant = position;
    }
    digitsBeforePoint = position;
    if (i < n && text[i] == '.') {
        ++i;
        for (; i < n && IsDigit(text[i]); ++i, ++position) {
            anyDigit = true;
            if (firstSignificant < 0 && text[i] != '0')
                firstSignificant = position;
        }
    }
    if (!anyDigit)
        return false;
    long exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        if (i == n || !IsDigit(text[i]))
            return false;
        for (; i < n && IsDigit(text[i]); ++i)
            if (exponent < 100000)
                exponent = exponent * 10 + (text[i] - '0');
        if (negative)
            exponent = -exponent;
    }
    if (i != n)
        return false;
    order = firstSignificant < 0 ? 0 : digitsBeforePoint - firstSignificant - 1 + exponent;
    return true;
}

// Quotes the offending text into the framework's message.
[[noreturn]] void ThrowInvalid(std::string_view text, const char* what) {
    std::string message = "'";
    message.append(text);
    message += "' is not a valid ";
    message += what;
    message += " value";
    throw EConvertError(std::move(message));
}

// Rounds the shortest round-trip text of `value` to `decimals` places, a half away from zero.
// Starting from the shortest text makes 1.005f (stored as 1.00499999...) round as it reads.
template <class T> std::string FormatFixedImpl(T value, int decimals) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (decimals < 0 || decimals > 64)
        throw Exception("Invalid number of decimals");

    // Scientific form is always d[.ddd]e<sign>XX, which is the easiest to take apart.
    char sci[64];
    const auto sciEnd =
        std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
    const char* p = sci;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[32];
    int count = 0;
    for (; *p != 'e'; ++p)
        if (*p != '.')
            digits[count++] = *p;
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), sciEnd, exponent);

    // keep = how many leading digits survive at 10^-decimals resolution.
    const int keep = exponent + 1 + decimals;
    bool roundUp = keep >= 0 && keep < count && digits[keep] >= '5';

    // Digits of the result in units of 10^-decimals, written after room for a carry and for the
    // zeros that pad a small value to one integer digit.
    char buffer[512];
    char* first = buffer + 70;
    char* last = first;
    if (keep > 0) {
        const int copied = keep < count ? keep : count;
        std::memcpy(last, digits, copied);
        last += copied;
        std::memset(last, '0', keep - copied);
        last += keep - copied;
    } else {
        *last++ = '0';
    }
    if (roundUp) {
        char* q = last;
        while (q != first && *(q - 1) == '9')
            *--q = '0';
        if (q == first)
            *--first = '1';
        else
            ++*(q - 1);
    }
    // At least one integer digit.
    while (last - first < decimals + 1)
        *--first = '0';

    const bool nonZero = std::any_of(first, last, [](char c) { return c != '0'; });
    std::string out;
    out.reserve((last - first) + 2);
    if (negative && nonZero)
        out += '-';
    out.append(first, last - decimals);
    if (decimals > 0) {
        out += '.';
        out.append(last - decimals, last);
    }
    return out;
}

// "0" or "0." with one or more "0"s: the number of zeros after the point.
int PatternDecimals(std::string_view pattern) {
    if (pattern == "0")
        return 0;
    if (pattern.size() >= 3 && pattern.substr(0, 2) == "0." &&
        pattern.find_first_not_of('0', 2) == std::string_view::npos)
        return static_cast<int>(pattern.size() - 2);
    throw Exception("Unsupported number pattern '" + std::string(pattern) + "'");
}

} // namespace

bool TryStrToInt(std::string_view text, int& value) {
    std::string_view digits = text;
    if (!SplitPlus(digits) || digits.empty())
        return false;
    const char* end = digits.data() + digits.size();
    int result = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), end, result, 10);
    if (ec != std::errc() || ptr != end)
        return false;
    value = result;
    return true;
}

int StrToInt(std::string_view text) {
    int value = 0;
    if (!TryStrToInt(text, value))
        ThrowInvalid(text, "integer");
    return value;
}

bool TryStrToFloat(std::string_view text, double& value) {
    long order = 0;
    if (!IsDecimalNumber(text, order))
        return false;
    std::string_view number = text;
    SplitPlus(number);
    const char* end = number.data() + number.size();
    double result = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), end, result, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        if (order >= 0)
            return false;
        // Too small for a double: it is zero, as it would be after any rounding.
        value = number.front() == '-' ? -0.0 : 0.0;
        return true;
    }
    if (ec != std::errc() || ptr != end)
        return false;
    value = result;
    return true;
}

double StrToFloat(std::string_view text) {
    double value = 0;
    if (!TryStrToFloat(text, value))
        ThrowInvalid(text, "floating point");
    return value;
}

std::string FormatFixed(double value, int decimals) {
    return FormatFixedImpl(value, decimals);
}

std::string FormatFixed(float value, int decimals) {
    return FormatFixedImpl(value, decimals);
}

std::string FormatFloat(std::string_view pattern, double value) {
    return FormatFixedImpl(value, PatternDecimals(pattern));
}

std::string FormatFloat(std::string_view pattern, float value) {
    return FormatFixedImpl(value, PatternDecimals(pattern));
}
