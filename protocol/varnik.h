#pragma once
// Value encodings of the instrument: BCD time stamps, digital-input masks, trigger-source sets and
// the byte order of the analog value.

#include "platform/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#pragma pack(push, 1)
struct TBcdTimeStamp {
    uint8_t Second;     // packed BCD 00..59
    uint8_t Minute;     // packed BCD 00..59
    uint8_t Hour;       // packed BCD 00..23
    uint8_t Day;        // packed BCD 01..31
    uint8_t Month;      // packed BCD 01..12
    uint8_t Year;       // packed BCD, years after 2000
    uint8_t Hundredths; // plain binary 0..99
};
#pragma pack(pop)
static_assert(sizeof(TBcdTimeStamp) == 7, "a time stamp is exactly seven bytes on the wire");

// Trigger-source bits, in the order of their tokens.
enum : uint8_t {
    tsIMM = 0x01,
    tsTIM = 0x02,
    tsEXT = 0x04,
    tsALRL = 0x08,
    tsALRH = 0x10,
    tsBUS = 0x20,
    tsUSR = 0x40,
};

// The tokens of bits 0 to 6, as the instrument spells them in ":TRIG:SOUR".
inline constexpr const char* TriggerTokens[7] = {"IMM", "TIM", "EXT", "ALRL", "ALRH", "BUS", "USR"};

// "#B" and eight binary digits, bit 7 first.
std::string DigitalMaskToStr(uint8_t mask);
// "20yy.mm.dd hh:nn:ss.hh"; bytes that are not valid BCD print as lower-case hex.
std::string TimeStampToStr(TBcdTimeStamp stamp);
// Throws EConvertError on an impossible date or time.
TDateTime TimeStampToDateTime(TBcdTimeStamp stamp);
void ReverseBytes(void* buffer, size_t count);
// Every token found anywhere in the text (case-sensitive) sets its bit.
uint8_t StrToTriggerSource(std::string_view text);
// The tokens of bits 0 to 6 joined by commas; bit 7 is ignored.
std::string TriggerSourceToStr(uint8_t mask);
