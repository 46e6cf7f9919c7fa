#pragma once
// The eight trigger settings as the program and varnik-cli name and show them, in Windows-1250:
// the configuration dialog's entries, the catalog's columns and varnik-cli's "config get".

#include "protocol/Trigger.h"

#include <string>
#include <vector>

// In the order they are queried, written and listed.
enum class TSetting {
    TriggerSource,
    Count,
    Timer,
    ExtRising,
    ExtFalling,
    AlarmLow,
    AlarmHigh,
    AlarmTInt,
};
constexpr int SettingCount = 8;

// The settings' names, indexed by TSetting.
extern const char* const SettingNames[SettingCount];

// The source tokens joined by commas, the count in decimal, the timer and the alarm's interval
// "0.00", the alarm's levels "0.000", the masks "#B" and eight binary digits.
std::string SettingText(const TTriggerSettings& settings, TSetting setting);
// All eight, in order.
std::vector<std::string> SettingTexts(const TTriggerSettings& settings);
