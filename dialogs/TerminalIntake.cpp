/*
 * Received bytes gather in one string behind a read offset, and a single-shot timer hands them to
 * the callbacks in timed slices, rearmed until nothing waits. While held, bytes still gather and
 * the oldest still drop, but nothing is shown.
 */
#include "dialogs/TerminalIntake.h"

#include <algorithm>
#include <limits>
#include <utility>

TTerminalIntake::TTerminalIntake(std::function<void(const std::string&)> show,
                                 std::function<void(uint64_t)> dropped, QObject* parent)
    : QObject(parent), Show(std::move(show)), Dropped(std::move(dropped)) {
    Batch.setSingleShot(true);
    connect(&Batch, &QTimer::timeout, this, [this] { ShowFor(SliceMs); });
}

void TTerminalIntake::Take(const std::string& bytes) {
    Bytes += bytes;
    if (const size_t waiting = Waiting(); waiting > MaxPending) {
        // More than could be shown in time: the oldest go, and the memo says so where they were.
        DroppedCount += waiting - MaxPending;
        Begin += waiting - MaxPending;
    }
    // Erasing only once the consumed part passes half the string moves fewer bytes than it
    // removes.
    if (Begin > Bytes.size() / 2) {
        Bytes.erase(0, Begin);
        Begin = 0;
    }
    Schedule(BatchMs);
}

void TTerminalIntake::SetHeld(bool held) {
    Held = held;
    if (!Held && (Waiting() > 0 || DroppedCount > 0))
        ShowFor(SliceMs);
}

void TTerminalIntake::Flush() {
    ShowFor(std::numeric_limits<qint64>::max());
}

void TTerminalIntake::Schedule(int ms) {
    // A running timer is left alone, or steady arrivals would keep postponing the batch.
    if (!Held && !Batch.isActive())
        Batch.start(ms);
}

void TTerminalIntake::ShowFor(qint64 budgetMs) {
    if (Held)
        return;
    QElapsedTimer slice;
    slice.start();
    if (DroppedCount > 0 && Dropped)
        Dropped(std::exchange(DroppedCount, 0));
    while (Waiting() > 0 && slice.elapsed() < budgetMs) {
        const size_t count = std::min(Waiting(), Piece);
        const std::string piece = Bytes.substr(Begin, count);
        // Advanced before the call, so that a callback which throws or re-enters does not get the
        // same piece twice.
        Begin += count;
        Show(piece);
    }
    if (Waiting() == 0) {
        Bytes.clear();
        Begin = 0;
    } else {
        // The rest in the next turn, after whatever else waits for the event loop.
        Schedule(0);
    }
}
