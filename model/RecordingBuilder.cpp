#include "model/RecordingBuilder.h"

#include "platform/Exception.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

// What a refused reservation falls back to: the samples then grow by doubling.
constexpr size_t FallbackReserve = size_t{1} << 20;

} // namespace

void TRecordingBuilder::BuildAside() {
    TChartIndex* index = &Building.ChartIndex;
    TChartStats* stats = &Building.ChartStats;
    IndexAside = std::make_unique<TAsideWorker>(
        [index](const TFSData* samples, size_t count) { index->Append(samples, count); });
    StatsAside = std::make_unique<TAsideWorker>(
        [stats](const TFSData* samples, size_t count) { stats->Append(samples, count); });
}

void TRecordingBuilder::BeforeGrowing(size_t more) {
    if (IndexAside && Building.Samples.size() + more > Building.Samples.capacity())
        Settle();
}

void TRecordingBuilder::Announce(size_t samples) {
    Building.AnnouncedCount = samples;
    std::vector<TFSData>& records = Building.Samples;
    BeforeGrowing(samples);
    try {
        records.reserve(records.size() + samples);
        // The summaries then never grow by doubling either; what a lying header asks for is only
        // address space until it is written.
        Building.ChartIndex.Reserve(records.capacity());
        Building.ChartStats.Reserve(records.capacity());
    } catch (const std::bad_alloc&) {
        records.reserve(records.size() + std::min(samples, FallbackReserve));
    } catch (const std::length_error&) {
        records.reserve(records.size() + std::min(samples, FallbackReserve));
    }
}

void TRecordingBuilder::Take(const TFSData& sample) {
    BeforeGrowing(1);
    Building.Samples.push_back(sample);
    if (Building.Samples.size() - Caught >= Piece)
        Catch();
}

void TRecordingBuilder::Append(const TFSData* samples, size_t count) {
    std::vector<TFSData>& records = Building.Samples;
    while (count > 0) {
        // Up to the next piece's end, so the index follows while the samples are warm.
        const size_t room = Piece - (records.size() - Caught) % Piece;
        const size_t n = std::min(count, room);
        BeforeGrowing(n);
        records.insert(records.end(), samples, samples + n);
        samples += n;
        count -= n;
        if (records.size() - Caught >= Piece)
            Catch();
    }
}

void TRecordingBuilder::Catch() {
    Caught = Building.Samples.size();
    if (Building.TimesRefused)
        return;
    if (IndexAside) {
        // Only the samples below Caught are read there; the vector itself is not.
        IndexAside->Post(Building.Samples.data(), Caught);
        StatsAside->Post(Building.Samples.data(), Caught);
        return;
    }
    try {
        Building.ChartIndex.Append(Building.Samples);
        Building.ChartStats.Append(Building.Samples);
    } catch (const EConvertError& error) {
        // The samples are kept; the chart reports the stamp when it is drawn.
        Building.TimesRefused = true;
        Building.Refused = error.Message;
        Building.ChartIndex.Clear();
        Building.ChartStats.Clear();
    }
}

void TRecordingBuilder::Settle() {
    if (!IndexAside)
        return;
    std::string indexRefused, statsRefused;
    const bool indexFailed = IndexAside->Wait(indexRefused);
    const bool statsFailed = StatsAside->Wait(statsRefused);
    if ((indexFailed || statsFailed) && !Building.TimesRefused) {
        // As when built in line: the index's word first, and neither kept.
        Building.TimesRefused = true;
        Building.Refused = indexFailed ? indexRefused : statsRefused;
        Building.ChartIndex.Clear();
        Building.ChartStats.Clear();
    }
}

void TRecordingBuilder::TakeAll(std::vector<TFSData> records) {
    if (Building.Samples.empty()) {
        Settle();
        Building.Samples = std::move(records);
        Catch();
    } else {
        Append(records.data(), records.size());
    }
}

void TRecordingBuilder::Update() {
    Catch();
    Settle();
}

TRecording TRecordingBuilder::Finish() {
    Catch();
    Settle();
    IndexAside.reset();
    StatsAside.reset();
    if (!Building.TimesRefused) {
        Building.ChartIndex.Finish();
        Building.ChartStats.Finish();
    }
    // A lying header's reservation is given back.
    if (Building.Samples.capacity() > Building.Samples.size() + Building.Samples.size() / 8)
        Building.Samples.shrink_to_fit();
    TRecording done = std::move(Building);
    Building = {};
    Caught = 0;
    return done;
}

void TRecording::CheckTimes() const {
    if (TimesRefused)
        throw EConvertError(Refused);
}

TRecording BuildRecording(std::vector<TFSData> records, TRecordingInfo info) {
    TRecordingBuilder builder(std::move(info));
    builder.TakeAll(std::move(records));
    return builder.Finish();
}
