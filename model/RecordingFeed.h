#pragma once
// TRecordingFeed: carries a download's samples from the thread that reads the line to the one that
// shows them. The reader hands each sample over (IRecordSink); the window collects what has
// arrived a few times a second into its own builder, and each side holds the lock only to append
// or to swap a buffer, so neither waits on the other's work.

#include "model/RecordingBuilder.h"

#include "protocol/Records.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

class TRecordingFeed : public IRecordSink {
public:
    // The reading thread.
    void Announce(size_t samples) override;
    void Take(const TFSData& sample) override;

    // Any thread: the samples handed over so far, and what the header announced (0 before it).
    size_t Received() const { return ReceivedCount.load(std::memory_order_acquire); }
    size_t Announced() const { return AnnouncedCount.load(std::memory_order_acquire); }

    // The showing thread: moves what arrived since the last call into `builder`, with the index
    // and the statistics brought up to it; returns how many samples came.
    size_t Collect(TRecordingBuilder& builder);

private:
    std::mutex Lock;
    std::vector<TFSData> Arrived; // under Lock
    std::vector<TFSData> Spare;   // the showing thread's, swapped with Arrived
    std::atomic<size_t> ReceivedCount{0}, AnnouncedCount{0};
    bool AnnouncedToBuilder = false;
};
