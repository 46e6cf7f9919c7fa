// Fuzzes ReadTriggerConfig with the input as the eight reply lines. A reply that does not convert
// must leave its setting alone (or give 0 for a mask), never throw: only running out of lines may
// end the exchange, with the port's time-out, or a line past the longest answer taken. Checks the
// queries sent and the bytes taken.

#include "support/FuzzCheck.h"
#include "support/FuzzLine.h"
#include "support/StreamModel.h"

#include "platform/Conversions.h"
#include "protocol/CommandChannel.h"
#include "protocol/Trigger.h"
#include "protocol/varnik.h"
#include "serial/uComPort.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

const char* const Queries[8] = {":TRIG:SOUR?",      ":TRIG:COUN?",     ":TRIG:TIM?",
                                ":TRIG:EXTR?",      ":TRIG:EXTF?",     ":TRIG:ALAR:LOW?",
                                ":TRIG:ALAR:HIGH?", ":TRIG:ALAR:TINT?"};

bool HasDigit(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal reply: unchanged when the whole text is no number; a number within float's range
// gives that float, rounded from the text or from its double.
void CheckDecimal(const std::string& reply, float value, float before) {
    double parsed = 0;
    if (!TryStrToFloat(reply, parsed)) {
        FUZZ_CHECK(value == before);
    } else if (std::isfinite(parsed) && std::fabs(parsed) <= FLT_MAX) {
        const float direct = std::strtof(reply.c_str(), nullptr);
        FUZZ_CHECK(value == static_cast<float>(parsed) || value == direct);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > TFuzzLine::MaxInput)
        return 0;
    TFuzzLine link;
    link.Load(data, size);
    const TLines lines =
        SplitLines(std::string_view(reinterpret_cast<const char*>(data), size), MaxAnswerLine);

    // Values no reply here can produce by accident, to see which ones were left alone.
    TTriggerSettings before;
    before.TriggerSource = 0x80;
    before.Count = -12345;
    before.Timer = -1.25f;
    before.ExtRising = 0xA5;
    before.ExtFalling = 0x5A;
    before.AlarmLow = -2.25f;
    before.AlarmHigh = -3.25f;
    before.AlarmTInt = -4.25f;
    TTriggerSettings s = before;
    bool timedOut = false, tooLong = false;
    try {
        ReadTriggerConfig(link.Port, s);
    } catch (const EComPort& e) {
        FUZZ_CHECK(e.ErrorCode == 9998);
        timedOut = true;
    } catch (const Exception& e) {
        if (e.Message != AnswerTooLongMessage)
            FUZZ_UNEXPECTED(e);
        tooLong = true;
        FUZZ_CHECK(link.Unread() == 0);
    }

    const size_t answered = std::min<size_t>(lines.Text.size(), 8);
    FUZZ_CHECK(tooLong == (answered < 8 && lines.TooLong));
    FUZZ_CHECK(timedOut == (answered < 8 && !lines.TooLong));
    std::string expectedSent;
    for (size_t i = 0; i < std::min<size_t>(answered + 1, 8); ++i)
        expectedSent += std::string(Queries[i]) + "\n";
    FUZZ_CHECK(link.TakeSent() == expectedSent);
    if (timedOut || tooLong)
        return 0;

    const auto& reply = lines.Text;
    FUZZ_CHECK(s.TriggerSource == StrToTriggerSource(reply[0]));
    if (!HasDigit(reply[1]))
        FUZZ_CHECK(s.Count == before.Count);
    CheckDecimal(reply[2], s.Timer, before.Timer);
    if (!HasDigit(reply[3]))
        FUZZ_CHECK(s.ExtRising == 0);
    if (!HasDigit(reply[4]))
        FUZZ_CHECK(s.ExtFalling == 0);
    CheckDecimal(reply[5], s.AlarmLow, before.AlarmLow);
    CheckDecimal(reply[6], s.AlarmHigh, before.AlarmHigh);
    CheckDecimal(reply[7], s.AlarmTInt, before.AlarmTInt);
    const size_t left = size - lines.End[7];
    FUZZ_CHECK(link.Unread() == left);
    return 0;
}
