/*
 * Formats trigger settings for display: SettingText picks the field and its pattern or converter
 * by TSetting, and SettingTexts runs it over the whole enumeration.
 */
#include "session/SettingTexts.h"

#include "platform/Conversions.h"
#include "protocol/varnik.h"

// Must stay in TSetting's order, since its values index this table.
const char* const SettingNames[SettingCount] = {"TriggerSource", "Count",      "Timer",
                                                "ExtRising",     "ExtFalling", "AlarmLow",
                                                "AlarmHigh",     "AlarmTInt"};

std::string SettingText(const TTriggerSettings& s, TSetting setting) {
    switch (setting) {
    case TSetting::TriggerSource:
        return TriggerSourceToStr(s.TriggerSource);
    case TSetting::Count:
        return std::to_string(s.Count);
    case TSetting::Timer:
        return FormatFloat(TimerPattern, s.Timer);
    case TSetting::ExtRising:
        return DigitalMaskToStr(s.ExtRising);
    case TSetting::ExtFalling:
        return DigitalMaskToStr(s.ExtFalling);
    case TSetting::AlarmLow:
        return FormatFloat(AlarmLevelPattern, s.AlarmLow);
    case TSetting::AlarmHigh:
        return FormatFloat(AlarmLevelPattern, s.AlarmHigh);
    case TSetting::AlarmTInt:
        return FormatFloat(AlarmIntervalPattern, s.AlarmTInt);
    }
    // Reached only by a value outside TSetting, such as a cast of 8.
    return {};
}

std::vector<std::string> SettingTexts(const TTriggerSettings& settings) {
    std::vector<std::string> texts;
    // The cast relies on the enumerators running from 0 to SettingCount - 1 without gaps.
    for (int i = 0; i < SettingCount; ++i)
        texts.push_back(SettingText(settings, static_cast<TSetting>(i)));
    return texts;
}
