/*
 * Turns a BCD time stamp into hundredths of a second since 1 January 2000; a stamp with a bad
 * digit, time or date gives false and leaves the output untouched.
 */
#include "files/Exports.h"

#include "platform/DateTime.h"

#include <cmath>

namespace {

bool Bcd(uint8_t value, int& decoded) {
    // 0x25 decodes to 25, while 0x3A is refused because its low digit is 10.
    if ((value >> 4) > 9 || (value & 15) > 9)
        return false;
    decoded = (value >> 4) * 10 + (value & 15);
    return true;
}

} // namespace

bool StampHundredths(const TBcdTimeStamp& stamp, int64_t& hundredths) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    TDateTime date = 0;
    if (!Bcd(stamp.Year, year) || !Bcd(stamp.Month, month) || !Bcd(stamp.Day, day) ||
        !Bcd(stamp.Hour, hour) || !Bcd(stamp.Minute, minute) || !Bcd(stamp.Second, second) ||
        hour > 23 || minute > 59 || second > 59 || stamp.Hundredths > 99 ||
        !TryEncodeDate(2000 + year, month, day, date))
        return false;
    // 36526 is 1 January 2000 as a date-time value.
    const int64_t days = static_cast<int64_t>(std::llround(date)) - 36526;
    // 2 January 2000, 00:00:01.50 is day 1: 1440 minutes * 6000 + 100 + 50 = 8640150.
    hundredths = ((days * 24 + hour) * 60 + minute) * 6000 + second * 100 + stamp.Hundredths;
    return true;
}
