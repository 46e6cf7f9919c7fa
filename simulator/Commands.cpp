// The command table and the handler of every command: queries answer a line or a block, set
// commands answer an empty line when accepted and an SCPI error line otherwise.
#include "protocol/varnik.h"
#include "simulator/Instrument.h"
#include "simulator/ScpiText.h"
#include "simulator/SimClock.h"
#include "simulator/Wire.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// LoadCard repeats these limits as literals. Raising them only here would allow settings that are
// saved but refused on loading.
constexpr double MaxInterval = 86400; // seconds; the timer and the alarm interval
constexpr double MaxVolts = 10;       // the analog input's range is -10 V to +10 V

// The ways a parameter can fail, kept apart because CHECK_PARSE answers each with its own SCPI
// error.
enum class TParse { Ok, Missing, Type, Range };

// Gives one part more than there are commas and keeps empty ones: "1,,3" yields "1", "" and "3",
// and the parsers report the empty one as missing. Only wholly empty text yields no parts. The
// parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> SplitParams(std::string_view params) {
    std::vector<std::string_view> parts;
    if (params.empty())
        return parts;
    while (true) {
        const size_t comma = params.find(',');
        parts.push_back(TrimBlanks(params.substr(0, comma)));
        if (comma == std::string_view::npos)
            return parts;
        params.remove_prefix(comma + 1);
    }
}

// Takes a decimal number that fills the whole text, with both bounds inclusive. The value may have
// been written even when the result is Range, so callers must not use it unless the result is Ok.
TParse ParseInteger(std::string_view text, int64_t low, int64_t high, int64_t& value) {
    if (text.empty())
        return TParse::Missing;
    // from_chars does not accept a leading plus. A lone "+" leaves nothing to parse, which the
    // second empty() test turns into a type error.
    if (text.front() == '+')
        text.remove_prefix(1);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comes before the overflow test: from_chars consumes all the digits of a number that is too
    // large, so "99999999999999999999" passes here and becomes Range, while the same digits
    // followed by a letter are Type.
    if (result.ptr != text.data() + text.size() || text.empty())
        return TParse::Type;
    if (result.ec == std::errc::result_out_of_range)
        return TParse::Range;
    if (result.ec != std::errc())
        return TParse::Type;
    // When high is below low, every number is out of range; QueryRecord relies on this for an
    // empty card.
    return value < low || value > high ? TParse::Range : TParse::Ok;
}

// Follows the same order of tests as ParseInteger. The general format takes both "0.5" and "5e-1",
// and "1e999" is answered as out of range.
TParse ParseReal(std::string_view text, double low, double high, double& value) {
    if (text.empty())
        return TParse::Missing;
    if (text.front() == '+')
        text.remove_prefix(1);
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (result.ptr != text.data() + text.size() || text.empty())
        return TParse::Type;
    if (result.ec == std::errc::result_out_of_range)
        return TParse::Range;
    if (result.ec != std::errc() || !std::isfinite(value)) // "nan" and "inf" are no numbers here
        return TParse::Type;
    return value < low || value > high ? TParse::Range : TParse::Ok;
}

std::string Unsigned(int64_t value) {
    return std::to_string(value);
}

} // namespace

// A macro, because it has to return from the handler it stands in. It expects a parameter named
// params there.
#define NO_PARAMS                                                                                  \
    do {                                                                                           \
        if (!params.empty())                                                                       \
            return Fail(-108, "Parameter not allowed");                                            \
    } while (false)

// Also returns from the enclosing handler, so code after it runs only with a parsed value. The
// do-while makes it a single statement, which the if without braces in QueryRecord needs.
#define CHECK_PARSE(result)                                                                        \
    do {                                                                                           \
        switch (result) {                                                                          \
        case TParse::Ok:                                                                           \
            break;                                                                                 \
        case TParse::Missing:                                                                      \
            return Fail(-109, "Missing parameter");                                                \
        case TParse::Type:                                                                         \
            return Fail(-104, "Data type error");                                                  \
        case TParse::Range:                                                                        \
            return Fail(-222, "Data out of range");                                                \
        }                                                                                          \
    } while (false)

const std::vector<TInstrument::TCommand>& TInstrument::Commands() {
    using T = TInstrument;
    // The first handler answers the query form and the second the set form; nullptr marks a form
    // that does not exist. Capitals show the short form, as usual in SCPI notation. The table
    // holds no instrument's state, so it is built once and shared.
    static const std::vector<TCommand> commands = {
        {"*IDN", &T::QueryIdn, nullptr},
        {"*CLS", nullptr, &T::SetCls},
        {"*RST", nullptr, &T::SetRst},
        {"*TRG", nullptr, &T::SetTrg},
        {"*SAV", nullptr, &T::SetSav},
        {"*RCL", nullptr, &T::SetRcl},
        {"DATA:CATalog", &T::QueryCatalog, nullptr},
        {"DATA:RECord", &T::QueryRecord, nullptr},
        {"DATA:CLR", nullptr, &T::SetClear},
        {"SYSTem:ERRor", &T::QueryError, nullptr},
        {"SYSTem:DATE", &T::QueryDate, &T::SetDate},
        {"SYSTem:TIME", &T::QueryTime, &T::SetTime},
        {"INITiate", nullptr, &T::SetInit},
        {"ABORt", nullptr, &T::SetAbort},
        {"TRIGger:SOURce", &T::QuerySource, &T::SetSource},
        {"TRIGger:COUNt", &T::QueryCount, &T::SetCount},
        {"TRIGger:TIMer", &T::QueryTimer, &T::SetTimer},
        {"TRIGger:EXTRising", &T::QueryExtRising, &T::SetExtRising},
        {"TRIGger:EXTFalling", &T::QueryExtFalling, &T::SetExtFalling},
        {"TRIGger:ALARm:LOW", &T::QueryAlarmLow, &T::SetAlarmLow},
        {"TRIGger:ALARm:HIGH", &T::QueryAlarmHigh, &T::SetAlarmHigh},
        {"TRIGger:ALARm:TINTerval", &T::QueryAlarmTInt, &T::SetAlarmTInt},
    };
    return commands;
}

TAnswer TInstrument::QueryIdn(std::string_view params) {
    NO_PARAMS;
    return Text("Varnik simulator,0,1.0");
}

TAnswer TInstrument::SetCls(std::string_view params) {
    NO_PARAMS;
    ErrorQueue.clear();
    return Ack();
}

// Puts back the trigger settings alone; the saved banks, the queued errors and the clock offset
// are not touched here.
TAnswer TInstrument::SetRst(std::string_view params) {
    NO_PARAMS;
    if (Acq.Running)
        EndAcquisition();
    Trigger = DefaultTrigger();
    return Ack();
}

TAnswer TInstrument::SetTrg(std::string_view params) {
    NO_PARAMS;
    // Looks at the settings copied when the acquisition started, so changing the source afterwards
    // does not make a running one accept this command.
    if (!Acq.Running || !(Acq.Settings.TriggerSource & tsBUS))
        return Fail(-211, "Trigger ignored");
    TakeSample(tsBUS, 0, 0, ElapsedUs);
    return Ack();
}

TAnswer TInstrument::SetSav(std::string_view params) {
    int64_t bank = 0;
    CHECK_PARSE(ParseInteger(params, 0, int64_t(Banks.size()) - 1, bank));
    Banks[size_t(bank)] = Trigger;
    return Ack();
}

// Replaces the settings for the next start only; a running acquisition keeps its own copy in
// Acq.Settings.
TAnswer TInstrument::SetRcl(std::string_view params) {
    int64_t bank = 0;
    CHECK_PARSE(ParseInteger(params, 0, int64_t(Banks.size()) - 1, bank));
    Trigger = Banks[size_t(bank)];
    return Ack();
}

// Entries are numbered from 0, the same index QueryRecord takes. An empty card gives a block with
// no payload.
TAnswer TInstrument::QueryCatalog(std::string_view params) {
    NO_PARAMS;
    std::string payload;
    payload.reserve(Card.size() * CatalogEntrySize);
    for (size_t i = 0; i < Card.size(); ++i)
        payload += FormatCatalogEntry(uint32_t(i), Card[i]);
    return Block(payload);
}

TAnswer TInstrument::QueryRecord(std::string_view params) {
    const auto parts = SplitParams(params);
    if (parts.empty())
        return Fail(-109, "Missing parameter");
    if (parts.size() > 2)
        return Fail(-108, "Parameter not allowed");
    int64_t index = 0;
    // With an empty card the upper bound is -1, so every index is answered as out of range.
    CHECK_PARSE(ParseInteger(parts[0], 0, int64_t(Card.size()) - 1, index));
    const std::vector<TFSData>& samples = Card[size_t(index)].Samples;
    // The second parameter is the first sample to send, counted from 1.
    int64_t first = 1;
    // One past the last sample is allowed and gives an empty block, so a client that already has
    // all the samples can ask for newer ones without causing an error.
    if (parts.size() == 2)
        CHECK_PARSE(ParseInteger(parts[1], 1, int64_t(samples.size()) + 1, first));
    // With 10 samples and first = 4, samples 4 to 10 are sent: 10 - 3 = 7.
    std::string payload((samples.size() - size_t(first - 1)) * sizeof(TFSData), '\0');
    char* out = payload.data();
    for (size_t i = size_t(first - 1); i < samples.size(); ++i, out += sizeof(TFSData))
        EncodeSample(samples[i], out);
    return Block(payload);
}

TAnswer TInstrument::SetClear(std::string_view params) {
    NO_PARAMS;
    // Must come before the clear, because Acq.Recording is an index into Card and would point at
    // nothing afterwards.
    if (Acq.Running)
        EndAcquisition();
    Card.clear();
    ++Revision;
    return Ack();
}

// Hands out the oldest error and removes it, so a client reads until it gets code 0.
TAnswer TInstrument::QueryError(std::string_view params) {
    NO_PARAMS;
    if (ErrorQueue.empty())
        return Text("0,\"No error\"");
    // Moved out first, since pop_front destroys the element.
    std::string line = std::move(ErrorQueue.front());
    ErrorQueue.pop_front();
    return Text(std::move(line));
}

TAnswer TInstrument::QueryDate(std::string_view params) {
    NO_PARAMS;
    const TClock clock = Clock();
    return Text(Unsigned(clock.Year) + "," + Unsigned(clock.Month) + "," + Unsigned(clock.Day));
}

// Changes the date and keeps the time of day. Only the offset moves; ElapsedUs, from which the
// acquisition's ticks are counted, runs on undisturbed.
TAnswer TInstrument::SetDate(std::string_view params) {
    const auto parts = SplitParams(params);
    if (parts.size() < 3)
        return Fail(-109, "Missing parameter");
    if (parts.size() > 3)
        return Fail(-108, "Parameter not allowed");
    int64_t year = 0, month = 0, day = 0;
    CHECK_PARSE(ParseInteger(parts[0], MinClockYear, MaxClockYear, year));
    CHECK_PARSE(ParseInteger(parts[1], 1, 12, month));
    CHECK_PARSE(ParseInteger(parts[2], 1, 31, day));
    // The separate ranges would let 31 April through; this test sees the three numbers together.
    if (!IsValidDate(int(year), int(month), int(day)))
        return Fail(-222, "Data out of range");
    const int64_t now = ElapsedUs + ClockOffsetUs;
    // The % operator keeps the sign of its left side, so one remainder would be negative for a
    // moment before the clock's zero. Adding a day and taking the remainder again maps -1 to the
    // last microsecond of the day.
    const int64_t timeOfDay = (now % MicrosPerDay + MicrosPerDay) % MicrosPerDay;
    // The clock reads ElapsedUs plus the offset, so the offset is the wanted reading less
    // ElapsedUs.
    ClockOffsetUs =
        ClockToMicros({int(year), int(month), int(day), 0, 0, 0}) + timeOfDay - ElapsedUs;
    return Ack();
}

TAnswer TInstrument::QueryTime(std::string_view params) {
    NO_PARAMS;
    const int64_t now = ElapsedUs + ClockOffsetUs;
    const int64_t timeOfDay = (now % MicrosPerDay + MicrosPerDay) % MicrosPerDay;
    const int64_t seconds = timeOfDay / MicrosPerSecond;
    // Hundredths truncated, so that 59.999 never reads as 60.00.
    char text[48];
    // 3661.5 s after midnight reads "1,1,1.50": only the hundredths are padded, from 500000 /
    // 10000 = 50.
    std::snprintf(text, sizeof text, "%u,%u,%u.%02u", unsigned(seconds / 3600),
                  unsigned(seconds / 60 % 60), unsigned(seconds % 60),
                  unsigned(timeOfDay % MicrosPerSecond / 10000));
    return Text(text);
}

// The counterpart of SetDate: keeps the date and replaces the time of day, again through the
// offset alone.
TAnswer TInstrument::SetTime(std::string_view params) {
    const auto parts = SplitParams(params);
    if (parts.size() < 3)
        return Fail(-109, "Missing parameter");
    if (parts.size() > 3)
        return Fail(-108, "Parameter not allowed");
    int64_t hour = 0, minute = 0;
    double seconds = 0;
    CHECK_PARSE(ParseInteger(parts[0], 0, 23, hour));
    CHECK_PARSE(ParseInteger(parts[1], 0, 59, minute));
    CHECK_PARSE(ParseReal(parts[2], 0, 60, seconds));
    // ParseReal's upper bound is inclusive, so exactly 60 gets past it and is refused here.
    if (seconds >= 60)
        return Fail(-222, "Data out of range");
    const int64_t now = ElapsedUs + ClockOffsetUs;
    const int64_t midnight = now - (now % MicrosPerDay + MicrosPerDay) % MicrosPerDay;
    // Rounding can carry 59.9999999 up to 60000000 microseconds, which would show as the next
    // minute or even the next day. The cap holds it at 59999999.
    const int64_t micros =
        std::min<int64_t>(std::llround(seconds * MicrosPerSecond), 60 * MicrosPerSecond - 1);
    ClockOffsetUs = midnight + (hour * 3600 + minute * 60) * MicrosPerSecond + micros - ElapsedUs;
    return Ack();
}

TAnswer TInstrument::SetInit(std::string_view params) {
    NO_PARAMS;
    if (Acq.Running)
        return Fail(-213, "Init ignored");
    // Ticks are 0.01 s long, so a shorter timer cannot be served. SetTimer still accepts one, as
    // it matters only while the timer is a source. The constant has to be a float: 0.01 stored as
    // a float is slightly below the double 0.01, and the shortest legal timer would be refused.
    if ((Trigger.TriggerSource & tsTIM) && Trigger.Timer < 0.01f)
        return Fail(-221, "Settings conflict");
    // The recording exists from here on, before any trigger, so an acquisition that is aborted at
    // once leaves one without samples.
    Card.push_back({Trigger, {}});
    ++Revision;
    Acq = TAcquisition();
    Acq.Running = true;
    // An index and not a pointer, since a growing vector may move its recordings.
    Acq.Recording = Card.size() - 1;
    // A copy, so that commands arriving during the acquisition change only the next one.
    Acq.Settings = Trigger;
    Acq.StartTick = ElapsedUs / 10000;
    Acq.LastTick = Acq.StartTick;
    // Far in the past, so that no earlier alarm seems recent. Half of the minimum leaves room to
    // subtract it from a tick without overflow.
    Acq.LastAlarmTick[0] = Acq.LastAlarmTick[1] = INT64_MIN / 2;
    // Comes last, when Acq already describes the new recording.
    if (Trigger.TriggerSource & tsIMM)
        TakeSample(tsIMM, 0, 0, ElapsedUs);
    return Ack();
}

// Accepted without an error even when nothing is running.
TAnswer TInstrument::SetAbort(std::string_view params) {
    NO_PARAMS;
    if (Acq.Running)
        EndAcquisition();
    return Ack();
}

TAnswer TInstrument::QuerySource(std::string_view params) {
    NO_PARAMS;
    return Text(TriggerSourceToStr(Trigger.TriggerSource));
}

// A token's position in the list is its bit number, so the order must match the ts constants:
// "TIM,ALRH" sets bits 1 and 4, which is 0x12. Case does not matter and repeats change nothing. No
// parameter at all clears every source.
TAnswer TInstrument::SetSource(std::string_view params) {
    static const char* const tokens[] = {"IMM", "TIM", "EXT", "ALRL", "ALRH", "BUS", "USR"};
    uint8_t mask = 0;
    for (std::string_view part : SplitParams(params)) {
        std::string token;
        // toupper is undefined for negative values, which a plain char may hold.
        for (char c : part)
            token += char(std::toupper(static_cast<unsigned char>(c)));
        bool known = false;
        for (int bit = 0; bit < 7; ++bit)
            if (token == tokens[bit]) {
                mask |= uint8_t(1 << bit);
                known = true;
            }
        if (!known)
            return Fail(-224, "Illegal parameter value");
    }
    // Stored only after every token was recognized, so a refused list leaves the old sources in
    // place.
    Trigger.TriggerSource = mask;
    return Ack();
}

TAnswer TInstrument::QueryCount(std::string_view params) {
    NO_PARAMS;
    return Text(std::to_string(Trigger.Count));
}

TAnswer TInstrument::SetCount(std::string_view params) {
    // 0 records until :ABOR.
    int64_t count = 0;
    // The text is not split first, so "5,6" stops at the comma and is answered as a type error,
    // not as a surplus parameter.
    CHECK_PARSE(ParseInteger(params, 0, int64_t(CardCapacity), count));
    Trigger.Count = int32_t(count);
    return Ack();
}

// Shared by the timer and alarm setters. The target changes only after the check, so a refused
// value leaves the old one. The limits in use are whole numbers that a float holds exactly, so
// narrowing cannot carry a value past them.
TAnswer TInstrument::SetFloat(std::string_view params, float& target, double low, double high) {
    double value = 0;
    CHECK_PARSE(ParseReal(params, low, high, value));
    target = float(value);
    return Ack();
}

// Takes all eight bits as one decimal number: 15 selects the lowest four.
TAnswer TInstrument::SetMask(std::string_view params, uint8_t& target) {
    int64_t value = 0;
    CHECK_PARSE(ParseInteger(params, 0, 255, value));
    target = uint8_t(value);
    return Ack();
}

TAnswer TInstrument::QueryTimer(std::string_view params) {
    NO_PARAMS;
    return Text(FormatShortest(Trigger.Timer));
}

// Zero is accepted here; SetInit decides whether the timer is usable.
TAnswer TInstrument::SetTimer(std::string_view params) {
    return SetFloat(params, Trigger.Timer, 0, MaxInterval);
}

TAnswer TInstrument::QueryExtRising(std::string_view params) {
    NO_PARAMS;
    return Text(std::to_string(Trigger.ExtRising));
}

TAnswer TInstrument::SetExtRising(std::string_view params) {
    return SetMask(params, Trigger.ExtRising);
}

TAnswer TInstrument::QueryExtFalling(std::string_view params) {
    NO_PARAMS;
    return Text(std::to_string(Trigger.ExtFalling));
}

TAnswer TInstrument::SetExtFalling(std::string_view params) {
    return SetMask(params, Trigger.ExtFalling);
}

TAnswer TInstrument::QueryAlarmLow(std::string_view params) {
    NO_PARAMS;
    return Text(FormatShortest(Trigger.AlarmLow));
}

// Checked against the input range only, not against the high limit, so the two can be set in
// either order.
TAnswer TInstrument::SetAlarmLow(std::string_view params) {
    return SetFloat(params, Trigger.AlarmLow, -MaxVolts, MaxVolts);
}

TAnswer TInstrument::QueryAlarmHigh(std::string_view params) {
    NO_PARAMS;
    return Text(FormatShortest(Trigger.AlarmHigh));
}

TAnswer TInstrument::SetAlarmHigh(std::string_view params) {
    return SetFloat(params, Trigger.AlarmHigh, -MaxVolts, MaxVolts);
}

TAnswer TInstrument::QueryAlarmTInt(std::string_view params) {
    NO_PARAMS;
    return Text(FormatShortest(Trigger.AlarmTInt));
}

TAnswer TInstrument::SetAlarmTInt(std::string_view params) {
    return SetFloat(params, Trigger.AlarmTInt, 0, MaxInterval);
}
