#pragma once
// TRecordingBuilder: the one way a recording is made. The download and every file reader hand it
// the samples in stored order; it keeps the chart's index and the bench's statistics up with them a
// piece at a time, while the samples are still in the caches, so that a finished recording has
// nothing left to build. One thread feeds a builder; TRecordingFeed carries samples across threads.

#include "model/AsideWorker.h"
#include "model/Recording.h"

#include "protocol/Records.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

class TRecordingBuilder : public IRecordSink {
public:
    // Samples summed up at once; a piece fits the caches.
    static constexpr size_t Piece = 64 * 1024;

    TRecordingBuilder() = default;
    explicit TRecordingBuilder(TRecordingInfo info) { Building.Info = std::move(info); }

    TRecordingInfo& Info() { return Building.Info; }
    // The index and the statistics built on two threads of their own while the samples are taken,
    // for a reader that has more to do than sum them up. Before any sample; the builder then
    // stays where it is until Finish(), and Recording() is whole only after Update().
    void BuildAside();
    // Reserves room for the samples; a lying header may announce more than memory holds, and
    // more than ever come.
    void Announce(size_t samples) override;
    // Room for about `samples` more, for a source that can only estimate (a CSV's length): the
    // caller has checked that they fit; nothing is announced, so the recording is not incomplete.
    void Reserve(size_t samples) { Building.Samples.reserve(Building.Samples.size() + samples); }
    size_t Capacity() const { return Building.Samples.capacity(); }
    void Take(const TFSData& sample) override;
    void Append(const TFSData* samples, size_t count);
    // The same for samples read into a vector of their own, which a first call takes as it is.
    void TakeAll(std::vector<TFSData> records);

    // Brings the index and the statistics up to every sample taken so far, for a view of what has
    // arrived (Recording()).
    void Update();
    // What has been built so far; its index and statistics cover the samples up to the last
    // Update() (or piece).
    const TRecording& Recording() const { return Building; }
    size_t Count() const { return Building.Samples.size(); }

    // The recording of every sample taken. The builder is empty afterwards.
    TRecording Finish();

private:
    void Catch();
    // Waits for the threads of BuildAside(), and takes a refused time stamp from them.
    void Settle();
    // Before the samples move to a larger allocation.
    void BeforeGrowing(size_t more);

    TRecording Building;
    size_t Caught = 0; // samples handed to the index and the statistics
    std::unique_ptr<TAsideWorker> IndexAside, StatsAside;
};

// A whole recording from samples at hand, for tests and for callers that have them already.
TRecording BuildRecording(std::vector<TFSData> records, TRecordingInfo info = {});
