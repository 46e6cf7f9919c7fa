/*
 * Moves the trigger settings between a TTriggerSettings and the line, one query or set command per
 * field. The helpers differ in what a bad reply does: a number field keeps its old value, while a
 * mask falls to 0. Each field is stored as soon as its reply is in, so an exception midway leaves
 * the struct partly updated. Writing has the same property: the commands sent before a failure are
 * not taken back.
 */
#include "protocol/Trigger.h"

#include "platform/Conversions.h"
#include "platform/Exception.h"
#include "protocol/CommandChannel.h"
#include "protocol/ScanText.h"
#include "protocol/varnik.h"

#include <cfloat>
#include <cmath>
#include <string>

namespace {

// A reply that is no number a float can hold leaves the setting as it was.
void ReadFloat(ILine& port, const char* query, float& value) {
    float number = 0;
    if (TryStrToSettingFloat(Query(port, query), number))
        value = number;
}

// The masks take the low 8 bits of the reply's leading integer; none gives 0.
uint8_t ReadMask(ILine& port, const char* query) {
    // The view scanned below points into this string, so the reply needs a name that outlives the
    // scan.
    const std::string reply = Query(port, query);
    std::string_view text = reply;
    uint32_t number = 0;
    // The result can be ignored because a failed scan leaves number at 0. A reply of 260 gives 260
    // & 0xFF = 4.
    ScanUnsigned(text, number);
    return static_cast<uint8_t>(number & 0xFF);
}

} // namespace

bool TryStrToSettingFloat(std::string_view text, float& value) {
    double number = 0;
    if (!TryStrToFloat(text, number))
        return false;
    // Beyond a float the number would reach the instrument as infinity: it is no float at all.
    if (std::isfinite(number) && std::fabs(number) > FLT_MAX)
        return false;
    // Reached only on success, so a refused text leaves value untouched. 1e39 is finite as a
    // double but above FLT_MAX, about 3.4e38, and is refused before this cast.
    value = static_cast<float>(number);
    return true;
}

float StrToSettingFloat(std::string_view text) {
    float value = 0;
    if (!TryStrToSettingFloat(text, value))
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return value;
}

void ReadTriggerConfig(ILine& port, TTriggerSettings& settings) {
    settings.TriggerSource = StrToTriggerSource(Query(port, ":TRIG:SOUR?"));

    const std::string count = Query(port, ":TRIG:COUN?");
    std::string_view text = count;
    // The count is scanned modulo 2^32 and then stored as signed: a reply of -1 scans as
    // 4294967295 and ends up as -1 again.
    uint32_t number = 0;
    if (ScanUnsigned(text, number))
        settings.Count = static_cast<int32_t>(number);

    ReadFloat(port, ":TRIG:TIM?", settings.Timer);
    settings.ExtRising = ReadMask(port, ":TRIG:EXTR?");
    settings.ExtFalling = ReadMask(port, ":TRIG:EXTF?");
    ReadFloat(port, ":TRIG:ALAR:LOW?", settings.AlarmLow);
    ReadFloat(port, ":TRIG:ALAR:HIGH?", settings.AlarmHigh);
    ReadFloat(port, ":TRIG:ALAR:TINT?", settings.AlarmTInt);
}

void WriteTriggerConfig(ILine& port, const TTriggerSettings& settings) {
    // A mask of 0x05 is sent as "IMM,EXT".
    SendCommand(port, ":TRIG:SOUR " + TriggerSourceToStr(settings.TriggerSource), true);
    SendCommand(port, ":TRIG:COUN " + std::to_string(settings.Count), true);
    SendCommand(port, ":TRIG:TIM " + FormatFloat(TimerPattern, settings.Timer), true);
    SendCommand(port, ":TRIG:EXTR " + std::to_string(unsigned{settings.ExtRising}), true);
    SendCommand(port, ":TRIG:EXTF " + std::to_string(unsigned{settings.ExtFalling}), true);
    SendCommand(port, ":TRIG:ALAR:LOW " + FormatFloat(AlarmLevelPattern, settings.AlarmLow), true);
    SendCommand(port, ":TRIG:ALAR:HIGH " + FormatFloat(AlarmLevelPattern, settings.AlarmHigh),
                true);
    SendCommand(port, ":TRIG:ALAR:TINT " + FormatFloat(AlarmIntervalPattern, settings.AlarmTInt),
                true);
}
