// The session thread, seen from the program. The download as the program runs it, from the call of
// TfVarnik::ReadRecords to its return (the session thread, the progress relay, the progress window
// shown and painted), against the floor: a bare read() loop taking the same bytes from the same
// simulator (pacing off) into one reused buffer, timed from writing the command to the last byte;
// at 1 M and 10 k samples, the two interleaved round by round; beside them at 1 M, the protocol's
// download alone on the GUI thread, and the program's path with the progress relay as it was
// (every position carried at once), rebuilt here as the yardstick. The longest stall of the GUI
// thread during the 1 M download, as a 1 ms timer on that thread sees it. And the check for a quiet
// line before every exchange: what it costs on a clean line, and a 10 k download through
// TInstrumentSession::ReadRecords with it beside the same download behind the fixed 20 ms wait
// that went before every exchange, rebuilt here as the yardstick.

#include "BenchRecording.h"
#include "BenchStall.h"
#include "BenchSupport.h"
#include "session/InstrumentSession.h"

#include "app/Application.h"
#include "app/uMain.h"
#include "app/uProgress.h"
#include "dialogs/uCatalog.h"
#include "protocol/CommandChannel.h"
#include "protocol/Progress.h"
#include "protocol/Records.h"
#include "recordings/uDataSet.h"
#include "serial/uComPort.h"
#include "simulator/Simulator.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int BaudRate = 460800;
constexpr size_t Large = 1'000'000;
constexpr size_t Small = 10'000;
constexpr uint32_t LargeIndex = 0;
// Downloads into a window, the table and the chart page taking turns.
constexpr int WindowRounds = 10;
constexpr uint32_t SmallIndex = 1;
constexpr int LargeRounds = 41;
constexpr int SmallRounds = 101;
constexpr int CheckCalls = 2000;

// All the bytes of the answer to ":DATA:REC? index,1": header, samples, trailer.
size_t AnswerBytes(size_t samples) {
    const std::string length = std::to_string(samples * sizeof(TFSData));
    return 2 + length.size() + samples * sizeof(TFSData) + 1;
}

// The floor: the command written and the answer read with nothing but poll() and read() on the
// port's descriptor, into one 64 KiB buffer over and over, so that only moving the bytes counts.
// False when the answer does not come whole.
bool BareRead(int fd, uint32_t index, size_t samples) {
    const std::string command = ":DATA:REC? " + std::to_string(index) + ",1\n";
    if (write(fd, command.data(), command.size()) != static_cast<ssize_t>(command.size()))
        return false;
    const size_t total = AnswerBytes(samples);
    static char buffer[64 * 1024];
    char first = 0, last = 0;
    size_t got = 0;
    while (got < total) {
        const ssize_t n = read(fd, buffer, std::min(total - got, sizeof buffer));
        if (n > 0) {
            if (got == 0)
                first = buffer[0];
            got += static_cast<size_t>(n);
            last = buffer[n - 1];
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd in{fd, POLLIN, 0};
        if (poll(&in, 1, 2000) <= 0)
            return false;
    }
    return first == '#' && last == '\n';
}

// The wait that went before every exchange: the line purged, then watched until it had been
// silent for 20 ms, whatever it held.
void FixedQuietWait(ILine& port) {
    const auto timeout = std::chrono::milliseconds(port.ReadTimeoutMs());
    const auto quiet = std::min<ILine::TClock::duration>(std::chrono::milliseconds(20), timeout);
    const auto deadline = port.Now() + timeout;
    port.Purge(true, true);
    auto lastArrival = port.Now();
    for (auto now = lastArrival; now < deadline; now = port.Now()) {
        if (port.InQueue() > 0) {
            port.Purge(true, false);
            lastArrival = now;
        } else if (now - lastArrival >= quiet) {
            return;
        }
        port.Sleep(std::chrono::milliseconds(1));
    }
}

// The relay as it was: a download's position carried to the GUI thread at every turn of that
// thread, however little it had moved.
class TEveryTurnRelay : public IProgress {
public:
    explicit TEveryTurnRelay(QObject* gui) : Gui(gui) {}
    void Start(const std::string& caption, const std::string& text, int maximum) override {
        Shared->Position = 0;
        QMetaObject::invokeMethod(
            Gui,
            [caption, text, maximum] {
                if (fProgress)
                    fProgress->Start(caption, text, maximum);
            },
            Qt::QueuedConnection);
    }
    void SetPosition(int position) override {
        Shared->Position.store(position);
        if (Shared->Pending.exchange(true))
            return;
        QMetaObject::invokeMethod(
            Gui,
            [shared = Shared] {
                shared->Pending.store(false);
                if (fProgress)
                    fProgress->SetPosition(shared->Position.load());
            },
            Qt::QueuedConnection);
    }
    void SetRange(int position, int maximum) override {
        Shared->Position = position;
        QMetaObject::invokeMethod(
            Gui,
            [position, maximum] {
                if (fProgress)
                    fProgress->SetRange(position, maximum);
            },
            Qt::QueuedConnection);
    }
    void Close() override {
        QMetaObject::invokeMethod(
            Gui,
            [] {
                if (fProgress)
                    fProgress->Close();
            },
            Qt::QueuedConnection);
    }

private:
    struct TShared {
        std::atomic<int> Position{0};
        std::atomic<bool> Pending{false};
    };
    QObject* Gui;
    std::shared_ptr<TShared> Shared = std::make_shared<TShared>();
};

// Differences a[i] - b[i], round by round, in milliseconds.
std::vector<double> DifferencesMs(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> differences;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        differences.push_back((a[i] - b[i]) * 1e3);
    return differences;
}

// The program's exchanges end on the GUI thread; the bench waits for them in a loop of its own.
void WaitUntil(const std::function<bool()>& ended) {
    while (!ended())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

bool Download(TfVarnik& main, uint32_t index, std::vector<TFSData>& records) {
    bool ended = false, failed = false;
    main.ReadRecords(index, std::make_shared<TRecordVector>(records),
                     [&](std::exception_ptr failure) {
                         failed = failure != nullptr;
                         ended = true;
                     });
    WaitUntil([&] { return ended; });
    return !failed;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, "C");
    bool correct = true;

    TSimulatorOptions options;
    options.Pacing = false;
    options.RealTime = false;
    TSimulator sim(options);
    sim.Start();
    {
        auto lock = sim.Lock();
        sim.Instrument().Card = {bench::RampRecording(Large), bench::RampRecording(Small)};
    }

    {
        // The program as it starts: its main window shown, the progress window hidden.
        QTemporaryDir iniDir;
        TfVarnik main(iniDir.filePath(QStringLiteral("varnik.ini")));
        TfProgress progress;
        main.show();
        main.PortName = sim.SlavePath();
        main.BaudRate = BaudRate;
        bool connected = false;
        main.Connect([&](std::exception_ptr) { connected = true; });
        WaitUntil([&] { return connected; });
        if (main.ComPort.Handle == InvalidHandle) {
            std::fprintf(stderr, "the program did not connect to the simulator\n");
            return 1;
        }
        // The session's own descriptor, used here only while no exchange runs.
        const int fd = static_cast<int>(main.ComPort.Handle);

        bench::TStallProbe probe;
        std::vector<double> stalls;
        auto program = [&](uint32_t index, size_t count, bool watch) {
            return [&, index, count, watch] {
                std::vector<TFSData> records;
                if (watch)
                    probe.Begin();
                const auto start = bench::TClock::now();
                const bool read = Download(main, index, records);
                const double seconds = bench::SecondsSince(start);
                correct = correct && read;
                if (watch)
                    stalls.push_back(probe.End());
                correct = correct && bench::RampComplete(records, count) && !progress.isVisible();
                return seconds;
            };
        };
        auto bare = [&](uint32_t index, size_t count) {
            return bench::Timed(
                [&, index, count] { correct = BareRead(fd, index, count) && correct; });
        };

        // The protocol's download alone, on this thread with no progress: what the session
        // thread and the progress window add is told apart from what decoding adds.
        auto direct = [&](uint32_t index, size_t count) {
            return bench::Timed([&, index, count] {
                std::vector<TFSData> records;
                TNullProgress none;
                ::ReadRecords(main.ComPort, none, index, records);
                correct = correct && bench::RampComplete(records, count);
            });
        };
        // The program's own path with the relay as it was, run as TfVarnik runs an exchange.
        auto everyTurn = [&](uint32_t index, size_t count) {
            return bench::Timed([&, index, count] {
                std::vector<TFSData> records;
                TCancelToken cancel;
                TEveryTurnRelay relay(&main);
                TRecordVector sink(records);
                bool ended = false;
                progress.OfferCancel(
                    std::shared_ptr<TCancelToken>(std::shared_ptr<void>(), &cancel));
                main.Controller().Post(
                    &main, [&](TInstrumentSession& s) { s.ReadRecords(relay, index, sink); },
                    [&](std::exception_ptr) { ended = true; }, cancel);
                WaitUntil([&] { return ended; });
                progress.OfferCancel(nullptr);
                correct = correct && bench::RampComplete(records, count);
            });
        };
        const auto large = bench::Interleave(
            LargeRounds,
            {bare(LargeIndex, Large), program(LargeIndex, Large, false), direct(LargeIndex, Large),
             program(LargeIndex, Large, true), everyTurn(LargeIndex, Large)});
        bench::Info("download 1 M unpaced: bare read() loop (floor)",
                    bench::Stats(bench::Milliseconds(large[0])), "%.1f", "ms");
        bench::Info("download 1 M unpaced: TfVarnik::ReadRecords, progress window",
                    bench::Stats(bench::Milliseconds(large[1])), "%.1f", "ms");
        bench::Info("download 1 M unpaced: protocol ReadRecords on this thread, no progress",
                    bench::Stats(bench::Milliseconds(large[2])), "%.1f", "ms");
        const auto ratio = bench::Stats(bench::Ratios(large[1], large[0]));
        bench::Row("download 1 M unpaced, session thread + progress window / bare read loop", ratio,
                   "%.3f", "x", "<= 1.10", ratio.Median <= 1.10);
        bench::Info("download 1 M unpaced, protocol ReadRecords alone / bare read loop",
                    bench::Stats(bench::Ratios(large[2], large[0])), "%.3f", "x");
        bench::Info("download 1 M unpaced, position carried at every turn (as before) / bare read "
                    "loop",
                    bench::Stats(bench::Ratios(large[4], large[0])), "%.3f", "x");
        bench::Info("download 1 M unpaced, position carried at every turn (as before) / now",
                    bench::Stats(bench::Ratios(large[4], large[1])), "%.3f", "x");
        const auto stall = bench::Stats(stalls);
        bench::Row("GUI thread's longest stall per 1 M unpaced download (1 ms timer)", stall,
                   "%.1f", "ms", "<= 50 ms", stall.Median <= 50);

        // The operator's download: the catalog, the row chosen, and the new window filling while
        // the samples arrive, on each page in turn.
        std::vector<double> windowStalls, chartStalls;
        for (int round = 0; round < WindowRounds; ++round) {
            const bool chart = round % 2 == 1;
            QTimer pick;
            QObject::connect(&pick, &QTimer::timeout, [&] {
                if (auto* form = qobject_cast<TfCatalog*>(QApplication::activeModalWidget())) {
                    pick.stop();
                    form->lView->selectRow(int(LargeIndex));
                    form->bOk->click();
                }
            });
            pick.start(5);
            probe.Begin();
            main.actDownloadExecute();
            TfDataSet* window = nullptr;
            WaitUntil([&] {
                if (!window && !main.MdiArea->subWindowList().isEmpty()) {
                    window =
                        qobject_cast<TfDataSet*>(main.MdiArea->subWindowList().last()->widget());
                    if (window && chart)
                        window->PageControl1->setCurrentIndex(1);
                }
                return !main.Controller().Busy() && window && !window->Collecting();
            });
            (chart ? chartStalls : windowStalls).push_back(probe.End());
            correct = correct && bench::RampComplete(window->Records(), Large);
            window->CloseWindow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        const auto onTable = bench::Stats(windowStalls), onChart = bench::Stats(chartStalls);
        bench::Row("GUI thread's longest stall per 1 M download into its window, table shown",
                   onTable, "%.1f", "ms", "<= 50 ms", onTable.Median <= 50);
        bench::Row("GUI thread's longest stall per 1 M download into its window, chart shown",
                   onChart, "%.1f", "ms", "<= 50 ms", onChart.Median <= 50);

        const auto small = bench::Interleave(
            SmallRounds, {bare(SmallIndex, Small), program(SmallIndex, Small, false)});
        bench::Info("download 10 k unpaced: bare read() loop (floor)",
                    bench::Stats(bench::Milliseconds(small[0])), "%.2f", "ms");
        bench::Info("download 10 k unpaced: TfVarnik::ReadRecords, progress window",
                    bench::Stats(bench::Milliseconds(small[1])), "%.2f", "ms");
        const auto over = bench::Stats(DifferencesMs(small[1], small[0]));
        bench::Row("download 10 k unpaced, session thread + progress window - bare read loop", over,
                   "%.2f", "ms", "<= 2 ms", over.Median <= 2);
    }

    {
        // The session as varnik-cli runs it, on a line left clean by the exchange before.
        TInstrumentSession session;
        TPortSettings settings;
        settings.Name = sim.SlavePath();
        settings.BaudRate = BaudRate;
        session.Connect(settings);
        TNullProgress none;

        std::vector<double> checks;
        for (int i = 0; i < CheckCalls; ++i)
            checks.push_back(bench::Time([&] {
                session.Settle();
                PurgeLine(session.Line());
            }));
        const auto check = bench::Stats(bench::Milliseconds(checks));
        bench::Row("quiet check on a clean line (Settle + PurgeLine), per exchange", check, "%.4f",
                   "ms", "<= 0.1 ms", check.Median <= 0.1);

        auto download = [&](bool fixedWait) {
            return bench::Timed([&, fixedWait] {
                if (fixedWait)
                    FixedQuietWait(session.Line());
                std::vector<TFSData> records;
                TRecordVector sink(records);
                session.ReadRecords(none, SmallIndex, sink);
                correct = correct && bench::RampComplete(records, Small);
            });
        };
        const auto seconds = bench::Interleave(SmallRounds, {download(false), download(true)});
        bench::Info("download 10 k: TInstrumentSession::ReadRecords, clean line",
                    bench::Stats(bench::Milliseconds(seconds[0])), "%.2f", "ms");
        bench::Info("download 10 k: the same behind the fixed 20 ms wait (as before)",
                    bench::Stats(bench::Milliseconds(seconds[1])), "%.2f", "ms");
        const auto saved = bench::Stats(DifferencesMs(seconds[1], seconds[0]));
        bench::Row("download 10 k, time saved on a clean line against the fixed 20 ms wait", saved,
                   "%.2f", "ms", ">= 19 ms", saved.Median >= 19);
    }

    bench::Row("downloads complete, progress window closed after each", correct ? "yes" : "no",
               "yes", correct);
    return correct ? 0 : 1;
}
