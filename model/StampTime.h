#pragma once
// TStampConverter: the one conversion of sample time stamps for the chart, the bench and the
// exports. It remembers the last date, since the samples of a recording share few of them.

#include "platform/DateTime.h"
#include "protocol/Records.h"

#include <array>
#include <cstdint>

// Each byte as the full conversion decodes it (10 * high nibble + low nibble, BCD or not).
inline constexpr std::array<uint8_t, 256> DecodedBcd = [] {
    std::array<uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = static_cast<uint8_t>(10 * (b >> 4) + (b & 0x0F));
    return table;
}();

class TStampConverter {
public:
    // Exactly as TimeStampToDateTime, and throws its errors. Inline: the chart converts every
    // sample it draws.
    TDateTime operator()(const TBcdTimeStamp& stamp) {
        int64_t ofDay = 0;
        if (!SameDate(stamp, ofDay))
            return Convert(stamp);
        // The same arithmetic as the date plus EncodeTime, so the same double.
        return Date + static_cast<double>(ofDay * 10) / 86400000.0;
    }
    // The same time as whole hundredths of a second since the date-time origin, which it is
    // exactly; throws the same errors.
    int64_t Hundredths(const TBcdTimeStamp& stamp) {
        int64_t ofDay = 0;
        if (!SameDate(stamp, ofDay))
            return ConvertHundredths(stamp);
        return Day * 8640000 + ofDay;
    }
    // Hundredths since 1 January 2000 of a stamp in valid BCD that is a time; false for one that
    // is not (bad BCD, an impossible date), without throwing.
    bool TryHundredthsSince2000(const TBcdTimeStamp& stamp, int64_t& hundredths);

private:
    // The remembered date is the stamp's and its time is one; `ofDay` its hundredths since
    // midnight.
    bool SameDate(const TBcdTimeStamp& stamp, int64_t& ofDay) const {
        const uint32_t key = uint32_t{stamp.Year} << 16 | uint32_t{stamp.Month} << 8 | stamp.Day;
        const unsigned hour = DecodedBcd[stamp.Hour], minute = DecodedBcd[stamp.Minute];
        const unsigned second = DecodedBcd[stamp.Second];
        ofDay = ((hour * 60 + minute) * 60 + second) * 100LL + stamp.Hundredths;
        return key == DateKey && hour < 24 && minute < 60 && second < 60 && stamp.Hundredths < 100;
    }
    bool Remember(const TBcdTimeStamp& stamp);
    TDateTime Convert(const TBcdTimeStamp& stamp);
    int64_t ConvertHundredths(const TBcdTimeStamp& stamp);

    uint32_t DateKey = UINT32_MAX; // Year, Month and Day bytes of the remembered date
    TDateTime Date = 0;
    int64_t Day = 0;
};

// TStampConverter::TryHundredthsSince2000 of a single stamp.
bool StampHundredths(const TBcdTimeStamp& stamp, int64_t& hundredths);
