// Acquisition: the simulated inputs and the triggers, evaluated every 10 ms of running time (the
// resolution of a time stamp).
#include "protocol/varnik.h"
#include "simulator/Instrument.h"
#include "simulator/SimClock.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int64_t TickUs = 10000;
constexpr double SinePeriod = 20; // seconds

} // namespace

float TInstrument::AnalogSignal(double t) {
    // Swings between 0 and 10: 5 at t = 0, 10 at 5 s, 0 at 15 s.
    return float(5.0 + 5.0 * std::sin(2 * std::numbers::pi * t / SinePeriod));
}

// Input i changes state every halfPeriod[i] ticks: input 0 is low for ticks 0-49 and high for
// 50-99.
uint8_t TInstrument::DigitalInputs(int64_t tick) {
    // Half periods in ticks, all different, so that the inputs drift against each other.
    static constexpr int64_t halfPeriod[8] = {50, 70, 110, 130, 170, 190, 230, 290};
    uint8_t state = 0;
    for (int i = 0; i < 8; ++i)
        if (tick / halfPeriod[i] % 2)
            state |= uint8_t(1 << i);
    return state;
}

void TInstrument::Advance(double seconds) {
    // Written as a negation so that NaN is turned away along with zero and negative steps.
    if (!(seconds > 0))
        return;
    // Time runs on without an acquisition too. A part tick stays in ElapsedUs for a later call:
    // 25000 us reaches tick 2 and keeps 5000 us.
    ElapsedUs += std::llround(seconds * MicrosPerSecond);
    if (Acq.Running)
        RunTicks(ElapsedUs / TickUs);
}

void TInstrument::RunTicks(int64_t lastTick) {
    const TTriggerSettings s = Acq.Settings;
    // At least one tick, or the modulo below would divide by zero: 0.25 s gives 25 ticks, 0.004 s
    // rounds to 0 and becomes 1.
    const int64_t timerTicks = std::max<int64_t>(1, std::llround(double(s.Timer) * 100));
    const int64_t alarmTicks = std::llround(double(s.AlarmTInt) * 100);
    // Running is tested again on each tick because TakeSample may end the acquisition.
    for (int64_t k = Acq.LastTick + 1; k <= lastTick && Acq.Running; ++k) {
        uint8_t sources = 0, rising = 0, falling = 0;
        if ((s.TriggerSource & tsTIM) && (k - Acq.StartTick) % timerTicks == 0)
            sources |= tsTIM;
        if (s.TriggerSource & tsEXT) {
            const uint8_t before = DigitalInputs(k - 1), now = DigitalInputs(k);
            rising = uint8_t(~before & now & s.ExtRising);
            falling = uint8_t(before & ~now & s.ExtFalling);
            if (rising || falling)
                sources |= tsEXT;
        }
        if (s.TriggerSource & (tsALRL | tsALRH)) {
            const double before = AnalogSignal(double(k - 1) * TickUs / MicrosPerSecond);
            const double now = AnalogSignal(double(k) * TickUs / MicrosPerSecond);
            // Fires on the crossing, not while the signal stays below. A crossing too soon after
            // the last accepted one is dropped, not postponed: with alarmTicks 50 and an alarm at
            // tick 1000, the next can come from 1050.
            if ((s.TriggerSource & tsALRL) && before >= s.AlarmLow && now < s.AlarmLow &&
                k - Acq.LastAlarmTick[0] >= alarmTicks) {
                sources |= tsALRL;
                Acq.LastAlarmTick[0] = k;
            }
            if ((s.TriggerSource & tsALRH) && before <= s.AlarmHigh && now > s.AlarmHigh &&
                k - Acq.LastAlarmTick[1] >= alarmTicks) {
                sources |= tsALRH;
                Acq.LastAlarmTick[1] = k;
            }
        }
        // Sources that fire on the same tick share one sample.
        if (sources)
            TakeSample(sources, rising, falling, k * TickUs);
    }
    Acq.LastTick = lastTick;
}

void TInstrument::TakeSample(uint8_t sources, uint8_t rising, uint8_t falling, int64_t elapsedUs) {
    if (Acq.Recording >= Card.size()) { // the card was changed behind the acquisition's back
        EndAcquisition();
        return;
    }
    size_t total = 0;
    for (const TCardRecording& recording : Card)
        total += recording.Samples.size();
    // The capacity covers all recordings together; on a full card this sample is not stored.
    if (total >= CardCapacity) {
        PushError("-225,\"Out of memory\"");
        EndAcquisition();
        return;
    }
    TFSData sample{};
    sample.TriggerSource = sources;
    sample.ExtRising = rising;
    sample.ExtFalling = falling;
    // The clock offset enters the stamp only; the inputs follow elapsed time.
    sample.Time = MicrosToStamp(elapsedUs + ClockOffsetUs);
    sample.DigitalIn = DigitalInputs(elapsedUs / TickUs);
    sample.AnalogIn = AnalogSignal(double(elapsedUs) / MicrosPerSecond);
    std::vector<TFSData>& samples = Card[Acq.Recording].Samples;
    samples.push_back(sample);
    ++Revision;
    // A Count of 0 sets no limit; with 3, the third sample is stored and then ends the
    // acquisition.
    if (Acq.Settings.Count > 0 && samples.size() >= size_t(Acq.Settings.Count))
        EndAcquisition();
}

void TInstrument::EndAcquisition() {
    Acq.Running = false;
    ++Revision;
}

void TInstrument::UserTrigger() {
    // Sampled at the present ElapsedUs, which may lie between two ticks.
    if (Acq.Running && (Acq.Settings.TriggerSource & tsUSR))
        TakeSample(tsUSR, 0, 0, ElapsedUs);
}
