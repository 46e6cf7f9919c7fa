#pragma once
// The conversions of formatted input that the answers are read with, done by hand so that they
// never look past the text they are given and never depend on the C locale's decimal point.
// Each skips leading white space like its %-conversion, consumes what it matched from `text` and
// returns true; without a match it returns false and leaves `text` and `value` alone.

#include <cstdint>
#include <string_view>

// %u and %lu: an optional sign and decimal digits. The value is kept modulo 2^32 (its low
// 32 bits), and a minus negates it modulo 2^32, as the unsigned conversions do.
bool ScanUnsigned(std::string_view& text, uint32_t& value);
// %X: an optional sign, an optional "0x" and hexadecimal digits; the low 32 bits, as above.
bool ScanHex(std::string_view& text, uint32_t& value);
// %d: an optional sign and decimal digits; a value beyond int stops at INT_MIN or INT_MAX, so
// that only digits that are all zeros read as 0.
bool ScanInt(std::string_view& text, int& value);
// %f with the point as the separator: sign, digits, fraction, exponent, "inf" and "nan". A number
// beyond the range of float is taken as no match.
bool ScanFloat(std::string_view& text, float& value);
// An ordinary character of the pattern: it must come next, with no white space skipped.
bool ScanChar(std::string_view& text, char c);
