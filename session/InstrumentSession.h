#pragma once
// TInstrumentSession: the one owner of the port and the only code that runs exchanges with the
// instrument. The program runs it on a thread of its own (TSessionWorker); varnik-cli calls it
// directly. Before the first command of every exchange the line is made clean: bytes still
// arriving from an answer that was cut short (a cancel, a failure, an earlier run) are drained,
// so that no command ever takes a stale answer for its own. The rest of a block whose header told
// its length is drained for exactly that length; leftovers of unknown length until the line has
// been quiet for LineQuietTime, for at most SettleLimit.

#include "session/PortSettings.h"

#include "platform/CancelToken.h"
#include "platform/DateTime.h"
#include "protocol/LineDrain.h"
#include "protocol/Records.h"
#include "protocol/Trigger.h"
#include "serial/LineMark.h"
#include "serial/uComPort.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IProgress;

class EProtocolFault;

class TInstrumentSession {
public:
    // The session on its own port, opened by Connect.
    TInstrumentSession();
    // The session on a line of the caller's, always connected (tests, benchmarks).
    explicit TInstrumentSession(ILine& line);
    ~TInstrumentSession();
    TInstrumentSession(const TInstrumentSession&) = delete;
    TInstrumentSession& operator=(const TInstrumentSession&) = delete;

    TComPort& Port() { return OwnPort; }
    ILine& Line() { return *ActiveLine; }

    // Opens and sets up the port (8 data bits, no parity, one stop bit, RTS/CTS). The line counts
    // as unsettled when bytes are waiting, or when an earlier connection to the port left it so
    // (its TLineMark); it costs no wait here. A failure closes the port again and is thrown as it
    // came (EComPort). Sends nothing.
    void Connect(const TPortSettings& settings);
    // Closes the port; the port's mark stays only when the line is unsettled.
    void Disconnect();
    // Safe to ask from any thread.
    bool Connected() const { return IsConnected.load(); }

    // The cancel of the exchanges that follow, until set again; null: none.
    void SetCancel(const TCancelToken* token) { Cancel = token; }

    // Told true when the line must be drained before the next command, and false once the drain
    // has ended (however it ended). Called on the thread that runs the exchanges.
    std::function<void(bool settling)> OnSettling;
    // Told how far a drain is, when it starts and then every DrainReportInterval, between the
    // OnSettling calls.
    TDrainReport OnDrain;
    // Whether the line may still carry the rest of an answer: after a failure or a cancel, and
    // after connecting to a line with bytes waiting or left unsettled by an earlier run.
    bool Unsettled() const { return Dirty; }
    // Marks the line as one that may still carry the rest of an answer (the caller knows better).
    void MarkUnsettled() { Dirty = true; }
    // Drains the line now if it is unsettled or has bytes waiting; free on a clean line.
    // Leftovers still arriving after SettleLimit throw EProtocolFault AnswerTooLong, and the line
    // stays unsettled.
    void Settle();
    // How long leftovers of unknown length are drained before the session gives up on them.
    std::chrono::milliseconds SettleLimit = DefaultSettleLimit;
    static constexpr std::chrono::milliseconds DefaultSettleLimit{30'000};
    // The line's rate, for the quiet time and the drain's time left; 0 when not known (a line of
    // the caller's).
    int BaudRate = 0;

    // The exchanges.
    void SendCommand(const std::string& command, bool check);
    int32_t ReadBlockHeader();
    std::string Query(const std::string& command);
    // When the instrument answers either with no block (it refused, or its block is broken), its
    // error queue's first entry follows the failure's message on a line of its own; a port
    // failure or a cancel is left as it is.
    void ReadCatalog(IProgress& progress, std::vector<TCatalogRecord>& catalog);
    void ReadRecords(IProgress& progress, uint32_t index, IRecordSink& sink);
    void ReadTriggerConfig(TTriggerSettings& settings);
    void WriteTriggerConfig(const TTriggerSettings& settings);
    void SetInstrumentDate(TDateTime date);
    void SetInstrumentTime(TDateTime time);
    bool ReadInstrumentClock(std::string& text);
    void ReadErrorQueue(IProgress& progress, std::vector<std::string>& lines);
    void SaveSettingsBank(IProgress& progress, uint16_t bank);
    void RecallSettingsBank(IProgress& progress, uint16_t bank);
    void StartAcquisition();
    void AbortAcquisition();
    void EraseCard();

    // The terminal's side: the bytes waiting now (none: empty), without waiting; and a wait of at
    // most `timeout` for some to arrive.
    std::string TakeArrived();
    bool WaitForArrival(std::chrono::milliseconds timeout);

private:
    // Adds the first entry of the error queue to `failure`'s message, if one can be read.
    void AddInstrumentError(EProtocolFault& failure);
    // Runs one exchange on a clean line, with the cancel set; a failure leaves it unsettled.
    template <typename F> auto Exchange(F&& exchange) -> decltype(exchange());

    TComPort OwnPort;
    ILine* ActiveLine;
    bool External;
    std::atomic<bool> IsConnected{false};
    const TCancelToken* Cancel = nullptr;
    bool Dirty = false;
    std::unique_ptr<TLineMark> Mark; // of the connected port; none on a line of the caller's
};
