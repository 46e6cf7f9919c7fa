/*
 * Take queues samples under the lock; Collect swaps the whole queue out and feeds the builder
 * after unlocking, passing a nonzero announced count on once, ahead of the samples.
 */
#include "model/RecordingFeed.h"

void TRecordingFeed::Announce(size_t samples) {
    AnnouncedCount.store(samples, std::memory_order_release);
}

void TRecordingFeed::Take(const TFSData& sample) {
    const std::lock_guard<std::mutex> guard(Lock);
    Arrived.push_back(sample);
    // Counted with the lock held, so nobody collects a sample not yet counted.
    ReceivedCount.store(ReceivedCount.load(std::memory_order_relaxed) + 1,
                        std::memory_order_release);
}

size_t TRecordingFeed::Collect(TRecordingBuilder& builder) {
    const size_t announced = Announced();
    if (!AnnouncedToBuilder && announced > 0) {
        builder.Announce(announced);
        AnnouncedToBuilder = true;
    }
    // Emptied before the swap: Arrived gets back an empty buffer with its capacity kept, and the
    // previous batch is not delivered again.
    Spare.clear();
    {
        const std::lock_guard<std::mutex> guard(Lock);
        Arrived.swap(Spare);
    }
    builder.Append(Spare.data(), Spare.size());
    builder.Update();
    return Spare.size();
}
