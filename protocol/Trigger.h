#pragma once
// The eight trigger settings, read with their queries and written with their set commands.

#include <cstdint>
#include <string_view>

class ILine;

struct TTriggerSettings {
    uint8_t TriggerSource = 0;
    int32_t Count = 0;
    float Timer = 0;
    uint8_t ExtRising = 0;
    uint8_t ExtFalling = 0;
    float AlarmLow = 0;
    float AlarmHigh = 0;
    float AlarmTInt = 0;

    bool operator==(const TTriggerSettings&) const = default;
};

// The number patterns of Timer, of AlarmLow and AlarmHigh, and of AlarmTInt, in the set commands
// and wherever the settings are shown.
constexpr const char* TimerPattern = "0.00";
constexpr const char* AlarmLevelPattern = "0.000";
constexpr const char* AlarmIntervalPattern = "0.00";

// A number setting's text, as the instrument replies it and as the operator enters it: the whole
// text a decimal number with the point, within a float's range. False when it is not.
bool TryStrToSettingFloat(std::string_view text, float& value);
// The same, throwing EConvertError "'<text>' is not a valid floating point value".
float StrToSettingFloat(std::string_view text);

// Queries each setting in order. A numeric reply that does not convert leaves the value as it was;
// the masks take the low 8 bits of the leading integer (none gives 0).
void ReadTriggerConfig(ILine& port, TTriggerSettings& settings);

// The eight set commands in order, each acknowledged; a refusal stops the rest.
void WriteTriggerConfig(ILine& port, const TTriggerSettings& settings);
