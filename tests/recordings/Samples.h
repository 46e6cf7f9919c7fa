/*
 * Helpers that turn decimal calendar numbers into the packed stamps and samples the recordings
 * tests feed in. StampAfterMidnight splits a running count and calls Stamp, which packs each part
 * through ToBcd; Sample then wraps the stamp with its readings. ToDateTime gives the matching
 * date-time for expected values.
 */
#pragma once
// Building samples for the recordings tests: time stamps from ordinary numbers, and recordings of
// many samples.

#include "platform/DateTime.h"
#include "protocol/Records.h"

#include <cstdint>
#include <vector>

// Valid for 0 to 99: 59 becomes 5 << 4 | 9 = 0x59.
inline uint8_t ToBcd(int value) {
    return static_cast<uint8_t>((value / 10) << 4 | (value % 10));
}

inline TBcdTimeStamp Stamp(int year, int month, int day, int hour, int minute, int second,
                           int hundredths = 0) {
    // The initialiser is positional, so it must follow the struct's member order, seconds first.
    // Years must lie in 2000 to 2099; hundredths stay binary.
    return {ToBcd(second),
            ToBcd(minute),
            ToBcd(hour),
            ToBcd(day),
            ToBcd(month),
            ToBcd(year - 2000),
            static_cast<uint8_t>(hundredths)};
}

// The stamp `hundredths` after 2008-12-31 00:00:00 (the recordings here stay within the day).
inline TBcdTimeStamp StampAfterMidnight(int64_t hundredths) {
    const int64_t seconds = hundredths / 100;
    return Stamp(2008, 12, 31, static_cast<int>(seconds / 3600),
                 static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                 static_cast<int>(hundredths % 100));
}

inline TFSData Sample(TBcdTimeStamp time, float analogIn, uint8_t triggerSource = 0,
                      uint8_t extRising = 0, uint8_t extFalling = 0, uint8_t digitalIn = 0) {
    TFSData sample{};
    sample.TriggerSource = triggerSource;
    sample.ExtRising = extRising;
    sample.ExtFalling = extFalling;
    sample.Time = time;
    sample.DigitalIn = digitalIn;
    sample.AnalogIn = analogIn;
    return sample;
}

inline TDateTime ToDateTime(int year, int month, int day, int hour, int minute, int second,
                            int millisecond = 0) {
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, millisecond);
}
