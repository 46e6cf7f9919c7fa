#pragma once
// The instrument's clock arithmetic: calendar dates and times as microseconds since 1970 in the
// instrument's own local time, and the BCD time stamps of its samples.

#include "protocol/varnik.h"
#include "simulator/Instrument.h"

#include <cstdint>

constexpr int64_t MicrosPerSecond = 1000000;
constexpr int64_t MicrosPerDay = 86400 * MicrosPerSecond;

// The earliest and latest years the clock accepts: the program's own bounds. A stamp keeps the
// years after 2000 in its year byte, 2100 as tens nibble 10, which the program decodes correctly.
constexpr int MinClockYear = 2000;
constexpr int MaxClockYear = 2100;

bool IsValidDate(int year, int month, int day);
// Throws std::invalid_argument for a date or time that does not exist.
int64_t ClockToMicros(const TClock& clock);
TClock MicrosToClock(int64_t micros);
TBcdTimeStamp MicrosToStamp(int64_t micros);
// A sample taken at `micros`, with no edges seen on the external inputs.
TFSData MakeSample(uint8_t sources, int64_t micros, uint8_t inputs, float volts);
// The host's wall clock in its local time zone.
int64_t HostLocalMicros();
uint8_t ToBcd(int value);
