#pragma once
// The date-time value: days since 30 December 1899, with the time of day as the fraction.

#include <cstdint>
#include <string>

using TDateTime = double;

struct TDateParts {
    int Year = 0, Month = 0, Day = 0;
};
struct TTimeParts {
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// Gregorian calendar, years 1 to 9999; anything else is EConvertError
// "Invalid argument to date encode".
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& value);

// Hours below 24, minutes and seconds below 60, milliseconds below 1000; anything else is
// EConvertError "Invalid argument to time encode".
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value);

// The decodings round to the nearest millisecond first, so 23:59:59.9996 decodes as the next day.
// A negative value counts whole days back from the epoch and its time of day forwards (-1.25 is
// 29 December 1899, 06:00). Outside years 1 to 9999 the date parts are all 0; NaN and values far
// beyond that give 0 for the time parts too.
TDateParts DecodeDate(TDateTime value);
TTimeParts DecodeTime(TDateTime value);

// The label pattern "hh:nn:ss.zzz\n yyyy.mm.dd", rounded to the nearest millisecond.
std::string FormatChartDateTime(TDateTime value);

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
