#pragma once
// What arrives for the terminal, gathered as it comes and handed on in batches: taking bytes in
// costs a copy, and showing them runs in slices of at most SliceMs, so that no intake rate can
// hold the event loop. Bytes that could not be shown before MaxPending more came are dropped from
// the oldest end, and the count of them is handed on with the next batch.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class TTerminalIntake : public QObject {
    Q_OBJECT

public:
    // `show` gets the bytes in arrival order, a piece of at most Piece bytes at a time;
    // `dropped` how many were dropped before the piece that follows.
    TTerminalIntake(std::function<void(const std::string& bytes)> show,
                    std::function<void(uint64_t count)> dropped, QObject* parent = nullptr);

    void Take(const std::string& bytes);
    // While held nothing is shown (a typed line is on its way out); released, what came
    // meanwhile is shown at once.
    void SetHeld(bool held);
    // Shows everything waiting now, in one go.
    void Flush();
    size_t Waiting() const { return Bytes.size() - Begin; }

    static constexpr size_t MaxPending = 4 * 1024 * 1024;
    static constexpr size_t Piece = 8 * 1024;
    static constexpr int BatchMs = 15; // how long bytes gather before they are shown
    static constexpr int SliceMs = 12; // the longest one turn of the event loop shows for

private:
    void ShowFor(qint64 budgetMs);
    void Schedule(int ms);

    std::function<void(const std::string&)> Show;
    std::function<void(uint64_t)> Dropped;
    std::string Bytes;
    size_t Begin = 0;
    uint64_t DroppedCount = 0;
    bool Held = false;
    QTimer Batch;
};
