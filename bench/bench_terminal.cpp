// The terminal window on a stream without line feeds: the simulator, pacing its output at 460800
// baud, sends one recording (a block with no line-feed byte in it) while the terminal takes in
// what the session thread hands it as it arrives. Figures: the intake rate over the run's last
// seconds (the bytes the terminal has appended, not those the session thread has read off the
// line and may still be queued for it), against the line rate, and the largest gap between two
// turns of the event loop (a 5 ms probe timer).
//
// Two contenders take turns: the real TfTerminal, and beside it the way the terminal appended
// before (all received text into one paragraph of a plain memo), rebuilt here as the yardstick.
//
// Usage: bench_terminal [SECONDS]   (default 20 per run, 3 rounds; with SECONDS given, one run of
//        the real terminal only, reported a minute (at most) at a time, e.g. 600 for ten minutes)
//        bench_terminal --flood [SECONDS]   (default 30) a pseudo-terminal flooded without any
//        pacing, as a USB CDC device sends: the terminal's peak memory over what it took before
//        the flood, and the longest gap of the event loop, against their targets.

#include "BenchSupport.h"
#include "session/InstrumentSession.h"
#include "support/PtyFlood.h"

#include "app/InstrumentController.h"
#include "dialogs/uTerminal.h"
#include "platform/Cp1250.h"
#include "serial/uComPort.h"
#include "simulator/Simulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t BaudRate = 460800;
constexpr double LineBytesPerSecond = BaudRate / 10.0; // 8 data bits, start and stop bit

uint8_t Bcd(unsigned value) {
    return static_cast<uint8_t>((value / 10) << 4 | value % 10);
}

// A recording whose block holds no line-feed byte: BCD fields, digital inputs 0 and a constant
// analog value (1.0, 00 00 80 3F).
TCardRecording StreamRecording(size_t samples) {
    TCardRecording recording;
    recording.Settings = TInstrument::DefaultTrigger();
    recording.Samples.resize(samples);
    for (size_t i = 0; i < samples; ++i) {
        TFSData& s = recording.Samples[i];
        s.TriggerSource = 0x02;
        s.DigitalIn = 0;
        s.Time = {Bcd(i / 6000 % 60), Bcd(i / 100 % 60), 0x12, 0x01, 0x01, 0x26, Bcd(i % 100)};
        s.AnalogIn = 1.0f;
    }
    return recording;
}

// The terminal's appending as it was: everything into the last paragraph of a plain memo.
class TOldTerminal {
public:
    TOldTerminal(ILine& line, uint64_t& taken) : Line(line), Taken(taken) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(11);
        Memo.setFont(font);
        Memo.setLineWrapMode(QPlainTextEdit::WidgetWidth);
        Memo.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        Memo.setUndoRedoEnabled(false);
        Memo.resize(592, 473);
        Memo.show();
        QObject::connect(&Timer, &QTimer::timeout, [this] { Tick(); });
        Timer.start(10);
    }

private:
    void Tick() {
        const uint32_t count = Line.InQueue();
        if (count == 0)
            return;
        std::string bytes(count, '\0');
        Line.Read(bytes.data(), count);
        QString text = QString::fromStdString(Cp1250ToUtf8(bytes));
        text.remove(QLatin1Char('\r'));
        QTextCursor end(Memo.document());
        end.movePosition(QTextCursor::End);
        end.insertText(text);
        Memo.setTextCursor(end);
        Memo.ensureCursorVisible();
        Taken += count;
    }

    ILine& Line;
    uint64_t& Taken;
    QPlainTextEdit Memo;
    QTimer Timer;
};

struct TSlice {
    double IntakeBytesPerSecond = 0;
    double LargestGapMs = 0;
};

// One run of `seconds`: the slices of `sliceSeconds` each, in order.
std::vector<TSlice> RunOnce(bool real, double seconds, double sliceSeconds) {
    TSimulator sim;
    sim.Start();
    const size_t samples =
        static_cast<size_t>((seconds + 30) * LineBytesPerSecond / sizeof(TFSData)) + 1000;
    {
        auto lock = sim.Lock();
        sim.Instrument().Card = {StreamRecording(samples)};
    }
    TComPort port;
    port.Open(sim.SlavePath());
    port.Setup(BaudRate, 8, 0, 0, false, true);
    // The bytes the terminal has taken in.
    uint64_t taken = 0;

    std::unique_ptr<TInstrumentSession> session;
    std::unique_ptr<TInstrumentController> thread;
    std::unique_ptr<TfTerminal> terminal;
    std::unique_ptr<TOldTerminal> old;
    if (real) {
        session = std::make_unique<TInstrumentSession>(port);
        thread = std::make_unique<TInstrumentController>(*session);
        TInstrumentLink link;
        link.IsOpen = [] { return true; };
        link.SendCommand = [&port](const std::string& command, bool, TInstrumentLink::TDone) {
            WriteText(port, command + "\n");
        };
        link.Listen = [&thread, &taken](QObject* context, auto receive, auto failed) {
            thread->Listen(
                context,
                [&taken, receive = std::move(receive)](const std::string& bytes) {
                    receive(bytes);
                    taken += bytes.size();
                },
                std::move(failed));
        };
        link.ResumeListening = [&thread] { thread->ResumeListening(); };
        link.StopListening = [&thread] { thread->StopListening(); };
        terminal = std::make_unique<TfTerminal>(link);
        terminal->show();
    } else {
        old = std::make_unique<TOldTerminal>(port, taken);
    }
    QApplication::processEvents();
    WriteText(port, ":DATA:REC? 0,1\n");

    std::vector<TSlice> slices;
    TSlice slice;
    QElapsedTimer clock, sliceClock;
    clock.start();
    sliceClock.start();
    qint64 last = clock.nsecsElapsed();
    uint64_t sliceStartBytes = 0;
    QEventLoop loop;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        slice.LargestGapMs = std::max(slice.LargestGapMs, (now - last) / 1e6);
        last = now;
        if (sliceClock.nsecsElapsed() >= sliceSeconds * 1e9) {
            slice.IntakeBytesPerSecond =
                (taken - sliceStartBytes) / (sliceClock.nsecsElapsed() / 1e9);
            slices.push_back(slice);
            slice = {};
            sliceStartBytes = taken;
            sliceClock.restart();
            if (slices.size() * sliceSeconds >= seconds - 1e-9)
                loop.quit();
        }
    });
    probe.start(5);
    loop.exec();
    return slices;
}

// The real terminal on a flooded pseudo-terminal for `seconds`.
int RunFlood(double seconds) {
    TPtyFlood flood;
    TComPort port;
    port.Open(flood.SlavePath());
    port.Setup(BaudRate, 8, 0, 0, false, true);
    TInstrumentSession session(port);
    TInstrumentController thread(session);
    TInstrumentLink link;
    link.IsOpen = [] { return true; };
    link.Listen = [&thread](QObject* context, auto receive, auto failed) {
        thread.Listen(context, std::move(receive), std::move(failed));
    };
    link.StopListening = [&thread] { thread.StopListening(); };
    auto terminal = std::make_unique<TfTerminal>(link);
    terminal->show();
    QApplication::processEvents();
    const double before = ResidentMegabytes();
    double peak = before, longestGap = 0;
    QElapsedTimer clock, turn;
    clock.start();
    turn.start();
    QEventLoop loop;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, turn.nsecsElapsed() / 1e6);
        turn.restart();
        peak = std::max(peak, ResidentMegabytes());
        if (clock.elapsed() >= seconds * 1000)
            loop.quit();
    });
    probe.start(5);
    loop.exec();
    terminal.reset();
    flood.Stop();
    char sent[64], memory[64], gap[64];
    std::snprintf(sent, sizeof sent, "%.1f MB/s", flood.Sent() / 1e6 / seconds);
    std::snprintf(memory, sizeof memory, "%.1f MB", peak - before);
    std::snprintf(gap, sizeof gap, "%.1f ms", longestGap);
    std::printf("flood over a pseudo-terminal for %.0f s: %s sent\n", seconds, sent);
    bench::Row("flood, terminal's peak memory over its start", memory, "< 64 MB",
               peak - before < 64);
    bench::Row("flood, longest event-loop gap (5 ms probe)", gap, "<= 50 ms", longestGap <= 50);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--flood") == 0)
        return RunFlood(argc > 2 ? std::atof(argv[2]) : 30);
    if (argc > 1) {
        const double seconds = std::atof(argv[1]);
        const std::vector<TSlice> slices = RunOnce(true, seconds, std::min(60.0, seconds));
        double worstGap = 0, lowestIntake = 1e12;
        for (size_t i = 0; i < slices.size(); ++i) {
            std::printf("slice %zu: intake %.1f KB/s (%.0f%% of the line), largest gap %.1f ms\n",
                        i + 1, slices[i].IntakeBytesPerSecond / 1e3,
                        100 * slices[i].IntakeBytesPerSecond / LineBytesPerSecond,
                        slices[i].LargestGapMs);
            worstGap = std::max(worstGap, slices[i].LargestGapMs);
            lowestIntake = std::min(lowestIntake, slices[i].IntakeBytesPerSecond);
        }
        char intake[64], line[64], gap[64];
        std::snprintf(intake, sizeof intake, "%.1f KB/s", lowestIntake / 1e3);
        std::snprintf(line, sizeof line, ">= 95%% of %.1f KB/s", LineBytesPerSecond / 1e3);
        std::snprintf(gap, sizeof gap, "%.1f ms", worstGap);
        bench::Row("terminal, lowest intake of a slice", intake, line,
                   lowestIntake >= 0.95 * LineBytesPerSecond);
        bench::Row("terminal, largest UI gap", gap, "< 100 ms", worstGap < 100);
        return 0;
    }

    constexpr int Rounds = 3;
    constexpr double Seconds = 20;
    std::vector<double> intake[2], gap[2];
    for (int round = 0; round < Rounds; ++round)
        for (int k = 0; k < 2; ++k) {
            const int which = (k + round) % 2;
            const std::vector<TSlice> slices = RunOnce(which == 0, Seconds, 5);
            double worst = 0;
            for (const TSlice& s : slices)
                worst = std::max(worst, s.LargestGapMs);
            intake[which].push_back(slices.back().IntakeBytesPerSecond / 1e3);
            gap[which].push_back(worst);
        }
    const double line = LineBytesPerSecond / 1e3;
    char target[64];
    std::snprintf(target, sizeof target, ">= %.1f (95 %% of the line's %.1f KB/s)", 0.95 * line,
                  line);
    bench::Row("terminal, bytes taken in over the last 5 s of 20 s", bench::Stats(intake[0]),
               "%.1f", "KB/s", target, bench::Stats(intake[0]).Median >= 0.95 * line);
    bench::Row("terminal, largest UI gap in 20 s", bench::Stats(gap[0]), "%.1f", "ms", "< 100 ms",
               bench::Stats(gap[0]).Max < 100);
    bench::Info("one paragraph (as before), intake over the last 5 s", bench::Stats(intake[1]),
                "%.1f", "KB/s");
    bench::Info("one paragraph (as before), largest UI gap", bench::Stats(gap[1]), "%.1f", "ms");
    return 0;
}
