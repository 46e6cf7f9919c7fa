#pragma once
// TStampConverter: the one conversion of sample time stamps for the chart, the bench and the
// exports. It remembers the last date, since the samples of a recording share few of them.

#include "platform/DateTime.h"
#include "protocol/Records.h"

#include <cstdint>

class TStampConverter {
public:
    // Exactly as TimeStampToDateTime, and throws its errors.
    TDateTime operator()(const TBcdTimeStamp& stamp);
    // The same time as whole hundredths of a second since the date-time origin, which it is
    // exactly; throws the same errors.
    int64_t Hundredths(const TBcdTimeStamp& stamp);
    // Hundredths since 1 January 2000 of a stamp in valid BCD that is a time; false for one that
    // is not (bad BCD, an impossible date), without throwing.
    bool TryHundredthsSince2000(const TBcdTimeStamp& stamp, int64_t& hundredths);

private:
    bool Remember(const TBcdTimeStamp& stamp);

    uint32_t DateKey = UINT32_MAX; // Year, Month and Day bytes of the remembered date
    TDateTime Date = 0;
    int64_t Day = 0;
};

// TStampConverter::TryHundredthsSince2000 of a single stamp.
bool StampHundredths(const TBcdTimeStamp& stamp, int64_t& hundredths);
