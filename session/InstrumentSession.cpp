#include "session/InstrumentSession.h"

#include "protocol/Clock.h"
#include "protocol/CommandChannel.h"
#include "protocol/ErrorQueue.h"
#include "protocol/Failures.h"
#include "protocol/InstrumentControl.h"

#include <algorithm>

namespace {

// How long a port just opened is watched for an answer already on its way; a stream that is
// running shows in far less.
constexpr std::chrono::milliseconds ConnectWatch{20};

// Tells the watcher that the line is being waited out, for as long as that lasts.
class TSettling {
public:
    explicit TSettling(const std::function<void(bool)>& tell) : Tell(tell) {
        if (Tell)
            Tell(true);
    }
    ~TSettling() {
        if (Tell)
            Tell(false);
    }
    TSettling(const TSettling&) = delete;
    TSettling& operator=(const TSettling&) = delete;

private:
    const std::function<void(bool)>& Tell;
};

// A refusal such as -222,"Data out of range" where a block should be: `start` the two bytes read
// for the block's header, `rest` the line after them. A code, a comma and a quoted text.
bool StartsAnErrorLine(std::string_view start) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return start.size() == 2 && (start[0] == '-' || digit(start[0])) &&
           (digit(start[1]) || start[1] == ',');
}

bool IsAnErrorLine(std::string_view line) {
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos || comma == 0 ||
        !std::all_of(line.begin() + (line[0] == '-'), line.begin() + comma,
                     [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const std::string_view text = line.substr(comma + 1);
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

} // namespace

TInstrumentSession::TInstrumentSession() : ActiveLine(&OwnPort), External(false) {}

TInstrumentSession::TInstrumentSession(ILine& line) : ActiveLine(&line), External(true) {
    IsConnected = true;
}

TInstrumentSession::~TInstrumentSession() {
    if (!External && IsConnected)
        Disconnect();
}

void TInstrumentSession::Connect(const TPortSettings& settings) {
    if (External) {
        IsConnected = true;
        return;
    }
    try {
        OwnPort.Open(settings.Name);
        OwnPort.Setup(static_cast<uint32_t>(settings.BaudRate), 8, 0, 0, false, true);
    } catch (...) {
        OwnPort.Close();
        throw;
    }
    BaudRate = settings.BaudRate;
    // Bytes arriving on a port just opened are the rest of an answer meant for an earlier run (a
    // program without our mark); the port's mark tells of one cut short while the line was
    // silent between two bytes. Either way the first exchange drains the line. The mark stays
    // until a clean disconnect, so that even a run that is killed leaves it.
    Mark = std::make_unique<TLineMark>(settings.Name);
    Dirty = Mark->Present() || OwnPort.InQueue() > 0 || OwnPort.WaitForInput(ConnectWatch);
    Mark->Set();
    IsConnected = true;
}

void TInstrumentSession::Disconnect() {
    IsConnected = false;
    if (Mark && !Dirty)
        Mark->Clear();
    Mark.reset();
    Dirty = false;
    if (!External)
        OwnPort.Close();
}

void TInstrumentSession::Settle() {
    ILine& line = *ActiveLine;
    if (!Dirty && line.InQueue() == 0)
        return;
    TCancelScope scope(line, Cancel);
    TSettling settling(OnSettling);
    const auto quiet = LineQuietTime(line, BaudRate);
    // A cut block owes what its header announced: once that has come, the line is clean at once.
    // An instrument that gives up on the rest falls silent for the quiet time, which settles the
    // line just as well.
    if (const uint64_t owed = line.Owed(); owed > 0) {
        const bool whole = DrainOwed(line, owed, quiet, BaudRate, OnDrain);
        line.SetOwed(0);
        if (!whole || line.InQueue() == 0) {
            Dirty = false;
            return;
        }
    }
    if (!DrainUntilQuiet(line, quiet, std::max(SettleLimit, 2 * quiet), OnDrain))
        throw EProtocolFault(TProtocolFault::AnswerTooLong);
    Dirty = false;
}

template <typename F> auto TInstrumentSession::Exchange(F&& exchange) -> decltype(exchange()) {
    Settle();
    ILine& line = *ActiveLine;
    TCancelScope scope(line, Cancel);
    line.SetOwed(0);
    line.SetAnswerPending(false);
    try {
        return exchange();
    } catch (...) {
        // Only an answer that broke off leaves anything coming: a refusal or a line that does
        // not parse was read to its end.
        if (line.AnswerPending() || line.InQueue() > 0)
            Dirty = true;
        throw;
    }
}

void TInstrumentSession::SendCommand(const std::string& command, bool check) {
    // A line without the check is the terminal's: whatever still arrives is the operator's to
    // see, so nothing is waited out or discarded before it.
    if (!check) {
        TCancelScope scope(*ActiveLine, Cancel);
        ::SendCommand(*ActiveLine, command, false);
        return;
    }
    Exchange([&] { ::SendCommand(*ActiveLine, command, true); });
}

int32_t TInstrumentSession::ReadBlockHeader() {
    TCancelScope scope(*ActiveLine, Cancel);
    try {
        return ::ReadBlockHeader(*ActiveLine);
    } catch (...) {
        Dirty = true;
        throw;
    }
}

std::string TInstrumentSession::Query(const std::string& command) {
    return Exchange([&] { return ::Query(*ActiveLine, command); });
}

void TInstrumentSession::ReadCatalog(IProgress& progress, std::vector<TCatalogRecord>& catalog) {
    try {
        Exchange([&] { ::ReadCatalog(*ActiveLine, progress, catalog); });
    } catch (EProtocolFault& e) {
        if (e.Kind == TProtocolFault::InvalidBlockHeader && StartsAnErrorLine(e.Read))
            AddInstrumentError(e);
        throw;
    }
}

void TInstrumentSession::ReadRecords(IProgress& progress, uint32_t index, IRecordSink& sink) {
    try {
        Exchange([&] { ::ReadRecords(*ActiveLine, progress, index, sink); });
    } catch (EProtocolFault& e) {
        if (e.Kind == TProtocolFault::InvalidBlockHeader && StartsAnErrorLine(e.Read))
            AddInstrumentError(e);
        throw;
    }
}

void TInstrumentSession::AddInstrumentError(EProtocolFault& failure) {
    std::optional<std::string> entry;
    try {
        // The instrument refuses with a line where the block should be: once the rest of that
        // line is in, the line is clean, without waiting for it to fall quiet. Anything after it
        // (a broken block) leaves the line to be drained first.
        {
            TCancelScope scope(*ActiveLine, Cancel);
            Dirty = true;
            if (!IsAnErrorLine(failure.Read + ReadAnswer(*ActiveLine)) || ActiveLine->InQueue() > 0)
                return; // no refusal: whatever it was, the next exchange drains it
            Dirty = false;
        }
        entry = Exchange([&] { return ReadFirstError(*ActiveLine); });
    } catch (const std::exception&) {
        return; // the failure says enough on its own
    }
    if (!entry)
        return;
    if (!failure.Message.empty() && failure.Message.back() != '\n')
        failure.Message += '\n';
    failure.Message += *entry;
}

void TInstrumentSession::ReadTriggerConfig(TTriggerSettings& settings) {
    Exchange([&] { ::ReadTriggerConfig(*ActiveLine, settings); });
}

void TInstrumentSession::WriteTriggerConfig(const TTriggerSettings& settings) {
    Exchange([&] { ::WriteTriggerConfig(*ActiveLine, settings); });
}

void TInstrumentSession::SetInstrumentDate(TDateTime date) {
    Exchange([&] { ::SetInstrumentDate(*ActiveLine, date); });
}

void TInstrumentSession::SetInstrumentTime(TDateTime time) {
    Exchange([&] { ::SetInstrumentTime(*ActiveLine, time); });
}

bool TInstrumentSession::ReadInstrumentClock(std::string& text) {
    return Exchange([&] { return ::ReadInstrumentClock(*ActiveLine, text); });
}

void TInstrumentSession::ReadErrorQueue(IProgress& progress, std::vector<std::string>& lines) {
    Exchange([&] { ::ReadErrorQueue(*ActiveLine, progress, lines); });
}

void TInstrumentSession::SaveSettingsBank(IProgress& progress, uint16_t bank) {
    Exchange([&] { ::SaveSettingsBank(*ActiveLine, progress, bank); });
}

void TInstrumentSession::RecallSettingsBank(IProgress& progress, uint16_t bank) {
    Exchange([&] { ::RecallSettingsBank(*ActiveLine, progress, bank); });
}

void TInstrumentSession::StartAcquisition() {
    Exchange([&] { ::StartAcquisition(*ActiveLine); });
}

void TInstrumentSession::AbortAcquisition() {
    Exchange([&] { ::AbortAcquisition(*ActiveLine); });
}

void TInstrumentSession::EraseCard() {
    Exchange([&] { ::EraseCard(*ActiveLine); });
}

std::string TInstrumentSession::TakeArrived() {
    ILine& line = *ActiveLine;
    const uint32_t count = line.InQueue();
    if (count == 0)
        return {};
    std::string bytes(count, '\0');
    TCancelScope scope(line, Cancel);
    line.Read(bytes.data(), count);
    return bytes;
}

bool TInstrumentSession::WaitForArrival(std::chrono::milliseconds timeout) {
    TCancelScope scope(*ActiveLine, Cancel);
    return ActiveLine->WaitForInput(timeout);
}
