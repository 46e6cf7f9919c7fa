// The terminal under a flood: what arrives is taken in at once and shown in batches, the oldest
// text is dropped past the memo's backlog with a marker saying how much went, and over a
// pseudo-terminal sending without pacing the memory stays bounded and the event loop turns.

#include "session/InstrumentSession.h"
#include "support/PtyFlood.h"

#include "app/InstrumentController.h"
#include "dialogs/TerminalIntake.h"
#include "dialogs/TerminalMemo.h"
#include "dialogs/uTerminal.h"
#include "serial/uComPort.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Bytes 'a' to 'z' over and over from `from`, with a line feed every `line` bytes (0: none).
std::string Stream(size_t from, size_t count, size_t line) {
    std::string text(count, '\0');
    for (size_t i = 0; i < count; ++i)
        text[i] =
            line && (from + i) % line == line - 1 ? '\n' : static_cast<char>('a' + (from + i) % 26);
    return text;
}

} // namespace

class TestTerminalFlood : public QObject {
    Q_OBJECT

private slots:
    void intakeKeepsTheNewestAndCountsWhatItDropped() {
        std::string shown;
        std::vector<uint64_t> dropped;
        size_t largestPiece = 0;
        TTerminalIntake intake(
            [&](const std::string& bytes) {
                shown += bytes;
                largestPiece = std::max(largestPiece, bytes.size());
            },
            [&](uint64_t count) {
                QVERIFY(shown.empty()); // told before what follows the gap
                dropped.push_back(count);
            });
        const size_t total = TTerminalIntake::MaxPending + 1'000'000;
        for (size_t at = 0; at < total; at += 65536)
            intake.Take(Stream(at, std::min<size_t>(65536, total - at), 0));
        QCOMPARE(intake.Waiting(), TTerminalIntake::MaxPending);
        intake.Flush();
        QCOMPARE(dropped, std::vector<uint64_t>{1'000'000});
        QCOMPARE(shown.size(), TTerminalIntake::MaxPending);
        QVERIFY(shown == Stream(1'000'000, TTerminalIntake::MaxPending, 0));
        QVERIFY(largestPiece <= TTerminalIntake::Piece);
    }

    void heldIntakeShowsNothingUntilReleased() {
        std::string shown;
        TTerminalIntake intake([&](const std::string& bytes) { shown += bytes; }, {});
        intake.SetHeld(true);
        intake.Take("answer\n");
        QTest::qWait(TTerminalIntake::BatchMs * 4);
        QCOMPARE(shown, std::string());
        intake.SetHeld(false);
        QCOMPARE(shown, std::string("answer\n"));
        // And a batch comes by itself once it has gathered.
        intake.Take("more");
        QTRY_COMPARE(shown, std::string("answer\nmore"));
    }

    void memoDropsTheOldestLinesWithAMarker() {
        TTerminalMemo memo;
        memo.resize(592, 473);
        memo.show();
        const int lines = TTerminalMemo::MaxBacklogLines + 30'000;
        for (int at = 0; at < lines; at += 5000) {
            QString batch;
            for (int i = at; i < at + 5000; ++i)
                batch += QStringLiteral("line %1\n").arg(i);
            memo.AppendAtEnd(batch);
            QVERIFY(memo.document()->blockCount() <= TTerminalMemo::MaxBacklogLines + 1);
        }
        const QString text = memo.Conversation();
        QVERIFY(memo.Dropped() > 0);
        QVERIFY(text.startsWith(TTerminalMemo::DroppedMarker(memo.Dropped()) + "\n"));
        QVERIFY(text.endsWith(QStringLiteral("line %1\n").arg(lines - 1)));
        // What is kept runs on without a gap from the first line after the marker.
        const QStringList kept = text.split('\n');
        const int first = kept[1].mid(5).toInt();
        QCOMPARE(kept[kept.size() - 2], QStringLiteral("line %1").arg(lines - 1));
        QCOMPARE(kept.size() - 2, lines - first);
        // The marker counts every character that went, line feeds included.
        qint64 went = 0;
        for (int i = 0; i < first; ++i)
            went += QStringLiteral("line %1\n").arg(i).size();
        QCOMPARE(static_cast<qint64>(memo.Dropped()), went);
    }

    void memoDropsTheOldestOfALineThatNeverEnds() {
        TTerminalMemo memo;
        memo.resize(592, 473);
        memo.show();
        const size_t total = TTerminalMemo::MaxBacklogChars + 600'000;
        for (size_t at = 0; at < total; at += 100'000) {
            memo.AppendAtEnd(QString::fromStdString(Stream(at, 100'000, 0)));
            QVERIFY(memo.document()->characterCount() <= TTerminalMemo::MaxBacklogChars + 100);
        }
        const QString text = memo.Conversation();
        const QString marker = TTerminalMemo::DroppedMarker(memo.Dropped());
        QVERIFY(text.startsWith(marker + "\n"));
        // The rest is the newest part of the line, whole.
        const QString rest = text.mid(marker.size() + 1);
        QCOMPARE(static_cast<size_t>(rest.size()) + memo.Dropped(), total);
        QVERIFY(rest == QString::fromStdString(Stream(memo.Dropped(), rest.size(), 0)));
    }

    // A pseudo-terminal sending as fast as it can, the way a USB CDC device keeps to no line
    // rate: lines of text and runs without a line feed, until the test has seen enough.
    void floodOverAPseudoTerminalStaysBounded() {
        TPtyFlood flood;
        TComPort port;
        port.Open(flood.SlavePath());
        port.Setup(460800, 8, 0, 0, false, true);
        TInstrumentSession session(port);
        TInstrumentController thread(session);
        TInstrumentLink link;
        link.IsOpen = [] { return true; };
        uint64_t taken = 0;
        link.Listen = [&](QObject* context, auto receive, auto failed) {
            thread.Listen(
                context,
                [&taken, receive = std::move(receive)](const std::string& bytes) {
                    taken += bytes.size();
                    receive(bytes);
                },
                std::move(failed));
        };
        link.StopListening = [&] { thread.StopListening(); };
        auto terminal = std::make_unique<TfTerminal>(link);
        terminal->show();
        QApplication::processEvents();
        const double before = ResidentMegabytes();

        double peak = before;
        qint64 longestGapMs = 0;
        QElapsedTimer clock, sinceTurn;
        clock.start();
        sinceTurn.start();
        QEventLoop loop;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longestGapMs = std::max(longestGapMs, sinceTurn.restart());
            peak = std::max(peak, ResidentMegabytes());
            if (clock.elapsed() > 6000)
                loop.quit();
        });
        probe.start(5);
        loop.exec();
        auto* memo = static_cast<TTerminalMemo*>(terminal->mData);
        const qint64 shown = memo->document()->characterCount();
        const uint64_t dropped = memo->Dropped();
        terminal.reset();
        flood.Stop();
        qInfo("flood: %.1f MB sent, %.1f MB taken in, %.1f MB dropped, peak %.0f MB over %.0f MB "
              "before, longest event-loop gap %lld ms",
              flood.Sent() / 1e6, taken / 1e6, dropped / 1e6, peak, before,
              static_cast<long long>(longestGapMs));
        // It was a flood: more than the backlog holds many times over.
        QVERIFY(taken > 20'000'000);
        QVERIFY(shown <= TTerminalMemo::MaxBacklogChars + 100);
        // Bounded: the backlog, the intake and the handovers under way, far below what came. The
        // address sanitizer holds freed memory back in its quarantine (256 MB) on top of that.
#ifdef __SANITIZE_ADDRESS__
        constexpr double Bound = 150 + 300;
#else
        constexpr double Bound = 150;
#endif
        QVERIFY2(peak - before < Bound, qPrintable(QString::number(peak - before)));
        // The figure to hold is in the benchmark; this only catches a loop that stops turning.
        QVERIFY2(longestGapMs < 1000, qPrintable(QString::number(longestGapMs)));
    }
};

QTEST_MAIN(TestTerminalFlood)
#include "terminal_flood_test.moc"
