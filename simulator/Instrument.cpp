// The instrument's core: the answer pipeline (canned answers, faults, the command table), the
// error queue and the clock.
#include "simulator/Instrument.h"

#include "simulator/ScpiText.h"
#include "simulator/SimClock.h"
#include "simulator/Wire.h"

#include <cctype>

namespace {

// SCPI mnemonics: a node matches the short form (the capitals) or the long form, in any case.
bool MatchNode(std::string_view node, std::string_view pattern) {
    // The pattern "COUNt" gives the short form "COUN" and the long form "COUNT"; anything between
    // or beyond, such as "COU", fails. Characters without case, such as digits, belong to both
    // forms.
    std::string upper, shortForm, longForm;
    for (char c : node)
        upper += char(std::toupper(static_cast<unsigned char>(c)));
    for (char c : pattern) {
        longForm += char(std::toupper(static_cast<unsigned char>(c)));
        if (!std::islower(static_cast<unsigned char>(c)))
            shortForm += c;
    }
    return upper == shortForm || upper == longForm;
}

bool MatchHeader(std::string_view header, std::string_view pattern) {
    // Both paths are walked node by node, and a different number of nodes fails. At the last node
    // find returns npos, so substr takes the whole remainder and it is still compared before
    // success.
    while (true) {
        const size_t h = header.find(':'), p = pattern.find(':');
        if ((h == std::string_view::npos) != (p == std::string_view::npos))
            return false;
        if (!MatchNode(header.substr(0, h), pattern.substr(0, p)))
            return false;
        if (h == std::string_view::npos)
            return true;
        header.remove_prefix(h + 1);
        pattern.remove_prefix(p + 1);
    }
}

} // namespace

// ElapsedUs is still 0 here, so the host's local time serves directly as the offset.
TInstrument::TInstrument() : ClockOffsetUs(HostLocalMicros()) {
    Trigger = DefaultTrigger();
    Banks.fill(Trigger);
}

TTriggerSettings TInstrument::DefaultTrigger() {
    TTriggerSettings s;
    s.TriggerSource = tsTIM;
    s.Count = 100;
    s.Timer = 1;
    s.AlarmLow = 2;
    s.AlarmHigh = 8;
    s.AlarmTInt = 1;
    return s;
}

std::string TInstrument::Execute(const std::string& line) {
    return Respond(line).Bytes;
}

TAnswer TInstrument::Respond(const std::string& rawLine) {
    std::string_view line = rawLine;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // The order matters: silence suppresses canned answers too, and a canned answer wins over a
    // refusal. Both comparisons see the line before blanks are trimmed or case is folded, so they
    // need the exact spelling.
    if (Faults.Silent)
        return {};
    if (const auto canned = CannedAnswers.find(std::string(line)); canned != CannedAnswers.end())
        return {canned->second, false};
    if (!Faults.RefuseCommand.empty() && line.starts_with(Faults.RefuseCommand)) {
        const std::string refusal =
            Faults.RefuseWith.empty() ? "-222,\"Data out of range\"" : Faults.RefuseWith;
        PushError(refusal);
        return Text(refusal);
    }
    return Dispatch(line);
}

// For " :TRIG:COUN 50" the header becomes "TRIG:COUN" and the parameters "50". A question mark
// counts only at the end of the header, so "TRIG:COUN ?" is taken as a set command.
TAnswer TInstrument::Dispatch(std::string_view line) {
    line = TrimBlanks(line);
    if (line.empty())
        return {}; // an empty message does nothing, as in SCPI
    const size_t blank = line.find_first_of(" \t");
    std::string_view header = line.substr(0, blank);
    const std::string_view params =
        blank == std::string_view::npos ? std::string_view() : TrimBlanks(line.substr(blank));
    const bool query = header.ends_with('?');
    if (query)
        header.remove_suffix(1);
    if (header.starts_with(':'))
        header.remove_prefix(1);
    for (const TCommand& command : Commands()) {
        if (!MatchHeader(header, command.Pattern))
            continue;
        const THandler handler = query ? command.Query : command.Set;
        // A known header lacking the requested form gets the same -113 as an unknown one.
        if (!handler)
            break;
        return (this->*handler)(params);
    }
    return Fail(-113, "Undefined header");
}

// The same line is queued without a line feed and answered with one.
TAnswer TInstrument::Fail(int code, const char* text) {
    const std::string line = std::to_string(code) + ",\"" + text + "\"";
    PushError(line);
    return Text(line);
}

TAnswer TInstrument::Text(std::string line) {
    line += '\n';
    return {std::move(line), false};
}

TAnswer TInstrument::Ack() {
    return {"\n", false};
}

TAnswer TInstrument::Block(const std::string& payload) {
    TAnswer answer;
    answer.Block = true;
    // With a payload of 100 bytes and ShortBlockBy at 5, the header is built for 105 bytes while
    // 100 follow.
    answer.Bytes = BlockHeader(payload.size() + Faults.ShortBlockBy, Faults.BadHeader);
    answer.Bytes.reserve(answer.Bytes.size() + payload.size() + 1);
    answer.Bytes += payload;
    if (!Faults.DropTrailer)
        answer.Bytes += '\n';
    return answer;
}

void TInstrument::PushError(const std::string& line) {
    // At 32 entries the oldest 31 stay and the last becomes the overflow notice; further errors
    // only rewrite it.
    if (ErrorQueue.size() >= ErrorQueueCapacity) {
        ErrorQueue.resize(ErrorQueueCapacity);
        ErrorQueue.back() = "-350,\"Queue overflow\"";
        return;
    }
    ErrorQueue.push_back(line);
}

TClock TInstrument::Clock() const {
    return MicrosToClock(ElapsedUs + ClockOffsetUs);
}

void TInstrument::SetClock(const TClock& clock) {
    // Solves the sum in Clock() for the offset, leaving the running time untouched. If
    // ClockToMicros throws, the old offset stays.
    ClockOffsetUs = ClockToMicros(clock) - ElapsedUs;
}

TBcdTimeStamp TInstrument::StampNow() const {
    return MicrosToStamp(ElapsedUs + ClockOffsetUs);
}
