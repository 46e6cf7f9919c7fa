#pragma once
// Strict text-to-number conversions and the fixed-point number patterns. The decimal separator is
// always the point, whatever the system locale says.

#include <climits>
#include <concepts>
#include <string>
#include <string_view>

// The whole text must be a decimal integer (an optional sign, then digits, nothing else) within
// the range of int; otherwise EConvertError "'<text>' is not a valid integer value".
int StrToInt(std::string_view text);

// Like StrToInt, but returns false instead of throwing.
bool TryStrToInt(std::string_view text, int& value);

// The whole text must be a decimal number with the point as separator (an optional sign, digits,
// an optional fraction and an optional exponent); otherwise EConvertError
// "'<text>' is not a valid floating point value".
double StrToFloat(std::string_view text);

bool TryStrToFloat(std::string_view text, double& value);

// The patterns "0.00" and "0.000": at least one integer digit, exactly `decimals` digits after the
// point, rounded as a person would: the value's shortest decimal form, with a half rounded away
// from zero (0.125 gives "0.13", 1.005f gives "1.01"). A result that shows zero has no minus sign;
// NaN and the infinities give "NAN", "INF" and "-INF". Decimals beyond 0 to 64 throw Exception.
std::string FormatFixed(double value, int decimals);
std::string FormatFixed(float value, int decimals);

// FormatFloat with one of the patterns "0.00" and "0.000" (or any "0", "0.0", ...: one integer
// digit, then as many decimals as zeros after the point); any other pattern throws Exception.
std::string FormatFloat(std::string_view pattern, double value);
std::string FormatFloat(std::string_view pattern, float value);

// A count as the int that Qt's models and the progress window take: beyond INT_MAX it stays there.
template <std::unsigned_integral T> constexpr int ClampToInt(T count) {
    return count > static_cast<unsigned long long>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}
