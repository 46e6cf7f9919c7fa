#pragma once
// The Varnik instrument's state and command interpreter, independent of any transport.

#include "protocol/Records.h"
#include "protocol/Trigger.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// What a real instrument does on a bad day.
struct TFaults {
    bool Silent = false;       // read commands, answer nothing
    bool BadHeader = false;    // blocks start with "X" instead of "#"
    uint32_t ShortBlockBy = 0; // announce this many bytes more than are sent
    bool DropTrailer = false;  // no trailer byte after a block
    bool StopReading = false;  // stop taking input, so the program's writes stall
    std::string RefuseCommand; // commands starting with this text are refused ...
    std::string RefuseWith;    // ... with this error line (default "-222,\"Data out of range\"")
    int64_t VanishAfterBytes = -1; // vanish after sending this many bytes of the next block
    uint32_t DripMs = 0; // send every answer one byte at a time, this many ms apart (0: off)
};

struct TCardRecording {
    TTriggerSettings Settings;
    std::vector<TFSData> Samples; // AnalogIn in native order; sent most significant byte first
};

// The instrument's calendar clock, in its own local time (it knows no time zones).
struct TClock {
    int Year = 2026, Month = 1, Day = 1, Hour = 0, Minute = 0;
    double Seconds = 0;
};

// One answer, and whether it is a definite-length block: the line faults need to know where a
// block begins.
struct TAnswer {
    std::string Bytes;
    bool Block = false;
};

class TInstrument {
public:
    // The clock starts at the host's local time; trigger settings and banks at DefaultTrigger().
    TInstrument();

    // Interprets one command line (without its line feed; a carriage return before it is ignored)
    // and returns the bytes to send back.
    std::string Execute(const std::string& line);
    TAnswer Respond(const std::string& line);
    // Advances the clock and any running acquisition by `seconds`.
    void Advance(double seconds);

    TClock Clock() const;
    // Throws std::invalid_argument for a date or time that does not exist.
    void SetClock(const TClock& clock);
    // The clock as a time stamp of a sample.
    TBcdTimeStamp StampNow() const;

    bool Acquiring() const { return Acq.Running; }
    // The front-panel key: a sample with the USR source while acquisition runs with USR set.
    void UserTrigger();
    // Appends an entry to the error queue ("-222,\"Data out of range\"" style), as SCPI does: a
    // full queue replaces its last entry by -350,"Queue overflow".
    void PushError(const std::string& line);
    // Counts every change of the card (samples included), so that it can be saved when changed.
    uint64_t CardRevision() const { return Revision; }

    static TTriggerSettings DefaultTrigger();
    static constexpr size_t ErrorQueueCapacity = 32;
    static constexpr size_t CardCapacity = 16u * 1024 * 1024; // samples on the card in all
    // The simulated inputs, as functions of the instrument's running time in seconds.
    static float AnalogSignal(double t);        // a slow sine from 0 V to 10 V
    static uint8_t DigitalInputs(int64_t tick); // eight square waves; a tick is 10 ms

    TTriggerSettings Trigger;
    std::array<TTriggerSettings, 4> Banks{};
    std::vector<TCardRecording> Card;
    std::deque<std::string> ErrorQueue; // lines as answered, without the line feed
    TFaults Faults;
    // Lines answered with fixed bytes (sent exactly as given, line feed included), before any
    // interpretation: lets a test make the instrument say what a real one might.
    std::map<std::string, std::string> CannedAnswers;

private:
    struct TAcquisition {
        bool Running = false;
        size_t Recording = 0;
        TTriggerSettings Settings;
        int64_t StartTick = 0;
        int64_t LastTick = 0;              // the last tick whose triggers were evaluated
        int64_t LastAlarmTick[2] = {0, 0}; // ALRL, ALRH
    };
    using THandler = TAnswer (TInstrument::*)(std::string_view params);
    struct TCommand {
        const char* Pattern; // mnemonics, the short form in capitals: "TRIGger:COUNt"
        THandler Query;
        THandler Set;
    };
    static const std::vector<TCommand>& Commands();

    TAnswer Dispatch(std::string_view line);
    TAnswer Fail(int code, const char* text);
    TAnswer Block(const std::string& payload);
    TAnswer Text(std::string line);
    static TAnswer Ack();

    // Queries and set commands; `params` is the text after the header, blanks trimmed.
    TAnswer QueryIdn(std::string_view params);
    TAnswer SetCls(std::string_view params);
    TAnswer SetRst(std::string_view params);
    TAnswer SetTrg(std::string_view params);
    TAnswer SetSav(std::string_view params);
    TAnswer SetRcl(std::string_view params);
    TAnswer QueryCatalog(std::string_view params);
    TAnswer QueryRecord(std::string_view params);
    TAnswer SetClear(std::string_view params);
    TAnswer QueryError(std::string_view params);
    TAnswer QueryDate(std::string_view params);
    TAnswer SetDate(std::string_view params);
    TAnswer QueryTime(std::string_view params);
    TAnswer SetTime(std::string_view params);
    TAnswer SetInit(std::string_view params);
    TAnswer SetAbort(std::string_view params);
    TAnswer QuerySource(std::string_view params);
    TAnswer SetSource(std::string_view params);
    TAnswer QueryCount(std::string_view params);
    TAnswer SetCount(std::string_view params);
    TAnswer QueryTimer(std::string_view params);
    TAnswer SetTimer(std::string_view params);
    TAnswer QueryExtRising(std::string_view params);
    TAnswer SetExtRising(std::string_view params);
    TAnswer QueryExtFalling(std::string_view params);
    TAnswer SetExtFalling(std::string_view params);
    TAnswer QueryAlarmLow(std::string_view params);
    TAnswer SetAlarmLow(std::string_view params);
    TAnswer QueryAlarmHigh(std::string_view params);
    TAnswer SetAlarmHigh(std::string_view params);
    TAnswer QueryAlarmTInt(std::string_view params);
    TAnswer SetAlarmTInt(std::string_view params);
    TAnswer SetFloat(std::string_view params, float& target, double low, double high);
    TAnswer SetMask(std::string_view params, uint8_t& target);

    // Acquisition.
    void RunTicks(int64_t lastTick);
    void TakeSample(uint8_t sources, uint8_t rising, uint8_t falling, int64_t elapsedUs);
    void EndAcquisition();

    int64_t ElapsedUs = 0; // running time, moved only by Advance
    int64_t ClockOffsetUs; // the clock is ElapsedUs + ClockOffsetUs, in microseconds since 1970
    TAcquisition Acq;
    uint64_t Revision = 0;
};
