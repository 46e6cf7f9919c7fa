/*
 * Turns BCD time stamps into date-times or whole hundredths, encoding a date only when its bytes
 * differ from the remembered ones. Each conversion needs Remember to succeed before it uses Date
 * or Day. The throwing conversions hand a rejected stamp to TimeStampToDateTime; the Try form
 * returns false.
 */
#include "model/StampTime.h"

#include "protocol/varnik.h"

namespace {

// Accepts nibbles above 9: 0x1A gives 10 + 10 = 20, the same as 0x20.
int FromBcd(uint8_t b) {
    return 10 * (b >> 4) + (b & 0x0F);
}

bool ValidBcd(uint8_t b) {
    return (b >> 4) <= 9 && (b & 15) <= 9;
}

bool TimeFits(const TBcdTimeStamp& stamp) {
    return FromBcd(stamp.Hour) < 24 && FromBcd(stamp.Minute) < 60 && FromBcd(stamp.Second) < 60 &&
           stamp.Hundredths < 100;
}

// 01:02:03 and 4 hundredths give 3723 * 100 + 4 = 372304.
int64_t HundredthsOfDay(const TBcdTimeStamp& stamp) {
    return ((FromBcd(stamp.Hour) * 60 + FromBcd(stamp.Minute)) * 60 + FromBcd(stamp.Second)) *
               100LL +
           stamp.Hundredths;
}

} // namespace

bool TStampConverter::Remember(const TBcdTimeStamp& stamp) {
    // Fills 24 bits at most, so it cannot equal the initial UINT32_MAX.
    const uint32_t key = uint32_t{stamp.Year} << 16 | uint32_t{stamp.Month} << 8 | stamp.Day;
    if (key == DateKey)
        return true;
    TDateTime date = 0;
    if (!TryEncodeDate(2000 + FromBcd(stamp.Year), FromBcd(stamp.Month), FromBcd(stamp.Day), date))
        return false;
    // Stored only once encoding has succeeded, so a rejected date leaves the remembered one
    // intact.
    Date = date;
    Day = static_cast<int64_t>(date);
    DateKey = key;
    return true;
}

TDateTime TStampConverter::Convert(const TBcdTimeStamp& stamp) {
    // The full conversion throws the date's error before the time's.
    if (!Remember(stamp) || !TimeFits(stamp))
        return TimeStampToDateTime(stamp);
    // The same arithmetic as the date plus EncodeTime, so the same double.
    return Date + static_cast<double>(HundredthsOfDay(stamp) * 10) / 86400000.0;
}

int64_t TStampConverter::ConvertHundredths(const TBcdTimeStamp& stamp) {
    if (!Remember(stamp) || !TimeFits(stamp))
        TimeStampToDateTime(stamp); // throws
    return Day * 8640000 + HundredthsOfDay(stamp);
}

bool TStampConverter::TryHundredthsSince2000(const TBcdTimeStamp& stamp, int64_t& hundredths) {
    // Digits are checked first, since a month byte of 0x0A would otherwise pass as October.
    if (!ValidBcd(stamp.Year) || !ValidBcd(stamp.Month) || !ValidBcd(stamp.Day) ||
        !ValidBcd(stamp.Hour) || !ValidBcd(stamp.Minute) || !ValidBcd(stamp.Second) ||
        !TimeFits(stamp) || !Remember(stamp))
        return false;
    // 36526 is 1 January 2000 as a date-time value.
    hundredths = (Day - 36526) * 8640000 + HundredthsOfDay(stamp);
    return true;
}

bool StampHundredths(const TBcdTimeStamp& stamp, int64_t& hundredths) {
    TStampConverter convert;
    return convert.TryHundredthsSince2000(stamp, hundredths);
}
