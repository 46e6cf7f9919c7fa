#pragma once
// How long the GUI thread went without turning its event loop while a benchmark worked.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace bench {

// The largest gap between two ticks of a 1 ms timer on the GUI thread, from Begin to End (the
// stretches before the first tick and after the last count as gaps too).
class TStallProbe {
public:
    TStallProbe() {
        Timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&Timer, &QTimer::timeout, [this] { Tick(); });
    }
    void Begin() {
        Largest = 0;
        Clock.start();
        Last = 0;
        Timer.start(1);
    }
    double End() {
        Tick();
        Timer.stop();
        return Largest / 1e6;
    }

private:
    void Tick() {
        const qint64 now = Clock.nsecsElapsed();
        Largest = std::max(Largest, now - Last);
        Last = now;
    }
    QTimer Timer;
    QElapsedTimer Clock;
    qint64 Last = 0;
    qint64 Largest = 0;
};

} // namespace bench
