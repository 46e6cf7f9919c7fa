#include "session/InstrumentSession.h"

#include "protocol/Clock.h"
#include "protocol/CommandChannel.h"
#include "protocol/ErrorQueue.h"
#include "protocol/Failures.h"
#include "protocol/InstrumentControl.h"

#include <algorithm>

namespace {

// The largest answer the protocol can announce: "#9", nine digits, the data and the trailer.
constexpr uint64_t LargestBlockBytes = 2 + 9 + 999'999'999ULL + 1;

// The time the largest block takes at `baudRate` (ten bits a byte), and one read time-out.
std::chrono::milliseconds LargestBlockTime(int baudRate, uint32_t readTimeoutMs) {
    const uint64_t rate = static_cast<uint64_t>(std::max(baudRate, 1));
    return std::chrono::milliseconds(LargestBlockBytes * 10 * 1000 / rate + readTimeoutMs);
}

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

} // namespace

TInstrumentSession::TInstrumentSession() : ActiveLine(&OwnPort), External(false) {}

TInstrumentSession::TInstrumentSession(ILine& line) : ActiveLine(&line), External(true) {
    SettleLimit = std::chrono::minutes(1);
    IsConnected = true;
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
    SettleLimit = LargestBlockTime(settings.BaudRate, OwnPort.ReadTimeout);
    // Bytes arriving on a port just opened are the rest of an answer meant for an earlier run (a
    // download cut short, a crash): the first exchange waits them out. Nothing tells of them but
    // their coming, so the line is watched for one quiet time, once per connection.
    Dirty = OwnPort.InQueue() > 0 || OwnPort.WaitForInput(QuietTime);
    IsConnected = true;
}

void TInstrumentSession::Disconnect() {
    IsConnected = false;
    Dirty = false;
    if (!External)
        OwnPort.Close();
}

void TInstrumentSession::Settle() {
    ILine& line = *ActiveLine;
    if (!Dirty && line.InQueue() == 0)
        return;
    TCancelScope scope(line, Cancel);
    // A line that stays silent for the quiet time was clean after all (a time-out, say): nobody
    // needs to hear of that wait.
    if (line.InQueue() == 0 && !line.WaitForInput(QuietTime)) {
        Dirty = false;
        return;
    }
    TSettling settling(OnSettling);
    if (!DiscardUntilQuiet(line, SettleLimit))
        throw EProtocolFault(TProtocolFault::AnswerTooLong);
    Dirty = false;
}

template <typename F> auto TInstrumentSession::Exchange(F&& exchange) -> decltype(exchange()) {
    Settle();
    TCancelScope scope(*ActiveLine, Cancel);
    try {
        return exchange();
    } catch (...) {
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
    Exchange([&] { ::ReadCatalog(*ActiveLine, progress, catalog); });
}

void TInstrumentSession::ReadRecords(IProgress& progress, uint32_t index, IRecordSink& sink) {
    Exchange([&] { ::ReadRecords(*ActiveLine, progress, index, sink); });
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
