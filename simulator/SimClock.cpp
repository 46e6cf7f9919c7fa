/*
 * Converts between calendar fields, a signed count of microseconds since 1970 and the BCD stamps
 * of samples. ClockToMicros checks its input and MicrosToClock reverses it to the microsecond;
 * stamps and samples are built on the latter. The functions share no state.
 */
#include "simulator/SimClock.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <stdexcept>

using namespace std::chrono;

bool IsValidDate(int year, int month, int day) {
    // The range check comes before the casts to unsigned; ok() then settles month lengths and leap
    // years, so 29 February passes in 2000 but not in 2100.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    return year_month_day{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                          std::chrono::day{unsigned(day)}}
        .ok();
}

int64_t ClockToMicros(const TClock& clock) {
    if (!IsValidDate(clock.Year, clock.Month, clock.Day))
        throw std::invalid_argument("no such date");
    // The negated range also refuses NaN, for which both comparisons are false.
    if (clock.Hour < 0 || clock.Hour > 23 || clock.Minute < 0 || clock.Minute > 59 ||
        !(clock.Seconds >= 0 && clock.Seconds < 60))
        throw std::invalid_argument("no such time");
    const sys_days days{year_month_day{std::chrono::year{clock.Year},
                                       std::chrono::month{unsigned(clock.Month)},
                                       std::chrono::day{unsigned(clock.Day)}}};
    // Rounding may reach a full minute: 59.9999996 s gives 60,000,000, which the sum below carries
    // into the next minute.
    const int64_t micros = std::llround(clock.Seconds * MicrosPerSecond);
    return int64_t(days.time_since_epoch().count()) * MicrosPerDay +
           (clock.Hour * 3600 + clock.Minute * 60) * MicrosPerSecond + micros;
}

TClock MicrosToClock(int64_t micros) {
    int64_t days = micros / MicrosPerDay;
    int64_t rest = micros % MicrosPerDay;
    // Division truncates towards zero, so times before 1970 borrow a day: -1 becomes day -1 with
    // 86,399,999,999 left, the last microsecond of 1969.
    if (rest < 0) {
        rest += MicrosPerDay;
        --days;
    }
    const year_month_day date{sys_days{std::chrono::days{days}}};
    TClock clock;
    clock.Year = int(date.year());
    clock.Month = int(unsigned(date.month()));
    clock.Day = int(unsigned(date.day()));
    clock.Hour = int(rest / (3600 * MicrosPerSecond));
    clock.Minute = int(rest / (60 * MicrosPerSecond) % 60);
    clock.Seconds = double(rest % (60 * MicrosPerSecond)) / MicrosPerSecond;
    return clock;
}

uint8_t ToBcd(int value) {
    // Tens go in the high nibble, units in the low one: 47 gives 0x47, and 100 gives 0xA0.
    return uint8_t((value / 10) << 4 | value % 10);
}

TBcdTimeStamp MicrosToStamp(int64_t micros) {
    const TClock clock = MicrosToClock(micros);
    // Hundredths come from the integer count, not the floating-point seconds, and are cut off
    // rather than rounded, so 999,999 gives 99 and never 100.
    int64_t rest = micros % MicrosPerSecond;
    if (rest < 0)
        rest += MicrosPerSecond;
    TBcdTimeStamp stamp;
    stamp.Second = ToBcd(int(clock.Seconds));
    stamp.Minute = ToBcd(clock.Minute);
    stamp.Hour = ToBcd(clock.Hour);
    stamp.Day = ToBcd(clock.Day);
    stamp.Month = ToBcd(clock.Month);
    stamp.Year = ToBcd(clock.Year - 2000);
    stamp.Hundredths = uint8_t(rest / 10000);
    return stamp;
}

TFSData MakeSample(uint8_t sources, int64_t micros, uint8_t inputs, float volts) {
    TFSData sample{};
    sample.TriggerSource = sources;
    sample.Time = MicrosToStamp(micros);
    sample.DigitalIn = inputs;
    sample.AnalogIn = volts;
    return sample;
}

int64_t HostLocalMicros() {
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    // The local time's offset from UTC, in seconds.
#ifdef _WIN32
    localtime_s(&local, &seconds);
    // Reading the local fields as UTC and subtracting the true time leaves the offset: 14:00 local
    // at 12:00 UTC gives 7200.
    const int64_t offset = int64_t(_mkgmtime(&local)) - int64_t(seconds);
#else
    localtime_r(&seconds, &local);
    const int64_t offset = local.tm_gmtoff;
#endif
    return duration_cast<microseconds>(now.time_since_epoch()).count() + offset * MicrosPerSecond;
}
