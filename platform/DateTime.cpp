#include "DateTime.h"

#include "platform/Exception.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr int64_t MSecsPerDay = 86400000;
// Days from 1 January of year 1 (day 1) to 30 December 1899.
constexpr int64_t DateDelta = 693594;

constexpr int MonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                  {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// The value as whole days counted from 1 January of year 1 (day 1) and milliseconds into the day,
// rounded to the nearest millisecond. A negative value counts its days towards the past, but its
// time of day forwards (-1.25 is 29 December 1899, 06:00), as the framework has it. False when
// the value is too far off to be a date at all.
bool ToStamp(TDateTime value, int64_t& date, int& time) {
    // Beyond this the millisecond count leaves int64_t; no calendar date lies there.
    if (!std::isfinite(value) || std::fabs(value) > 1e11)
        return false;
    const int64_t ms = std::llround(value * static_cast<double>(MSecsPerDay));
    date = DateDelta + ms / MSecsPerDay;
    time = static_cast<int>(std::llabs(ms) % MSecsPerDay);
    return true;
}

void PutDigits(char*& out, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out += width;
}

} // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    if (month < 1 || month > 12)
        return 0;
    return MonthDays[IsLeapYear(year)][month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    const int* days = MonthDays[IsLeapYear(year)];
    for (int i = 0; i < month - 1; ++i)
        day += days[i];
    const int64_t y = year - 1;
    value = static_cast<double>(y * 365 + y / 4 - y / 100 + y / 400 + day - DateDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime value = 0;
    if (!TryEncodeDate(year, month, day, value))
        throw EConvertError("Invalid argument to date encode");
    return value;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value) {
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
        millisecond < 0 || millisecond >= 1000)
        return false;
    const int64_t ms = ((hour * 60 + minute) * 60 + second) * 1000LL + millisecond;
    value = static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    TDateTime value = 0;
    if (!TryEncodeTime(hour, minute, second, millisecond, value))
        throw EConvertError("Invalid argument to time encode");
    return value;
}

TDateParts DecodeDate(TDateTime value) {
    TDateParts parts;
    int64_t t = 0;
    int time = 0;
    // Before year 1 there is no date to give: all parts stay 0, as with the framework.
    if (!ToStamp(value, t, time) || t <= 0)
        return parts;

    constexpr int64_t D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    --t;
    int64_t year = 1 + t / D400 * 400;
    t %= D400;
    int64_t i = t / D100, d = t % D100;
    if (i == 4) { // the last day of a 400-year cycle
        --i;
        d += D100;
    }
    year += i * 100;
    year += d / D4 * 4;
    d %= D4;
    i = d / D1;
    d %= D1;
    if (i == 4) { // the last day of a leap year
        --i;
        d += D1;
    }
    year += i;
    if (year > 9999) // beyond the calendar's range, like the years before 1
        return parts;

    parts.Year = static_cast<int>(year);
    const int* days = MonthDays[IsLeapYear(parts.Year)];
    int month = 0;
    while (d >= days[month])
        d -= days[month++];
    parts.Month = month + 1;
    parts.Day = static_cast<int>(d) + 1;
    return parts;
}

TTimeParts DecodeTime(TDateTime value) {
    TTimeParts parts;
    int64_t date = 0;
    int time = 0;
    if (!ToStamp(value, date, time))
        return parts;
    parts.Millisecond = time % 1000;
    time /= 1000;
    parts.Second = time % 60;
    time /= 60;
    parts.Minute = time % 60;
    parts.Hour = time / 60;
    return parts;
}

std::string FormatChartDateTime(TDateTime value) {
    const TDateParts date = DecodeDate(value);
    const TTimeParts time = DecodeTime(value);
    char text[32];
    char* out = text;
    PutDigits(out, time.Hour, 2);
    *out++ = ':';
    PutDigits(out, time.Minute, 2);
    *out++ = ':';
    PutDigits(out, time.Second, 2);
    *out++ = '.';
    PutDigits(out, time.Millisecond, 3);
    *out++ = '\n';
    *out++ = ' ';
    PutDigits(out, date.Year, 4);
    *out++ = '.';
    PutDigits(out, date.Month, 2);
    *out++ = '.';
    PutDigits(out, date.Day, 2);
    return std::string(text, out);
}
