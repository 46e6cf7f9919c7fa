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

void TRecordingBuilder::Announce(size_t samples) {
    Building.AnnouncedCount = samples;
    std::vector<TFSData>& records = Building.Samples;
    try {
        records.reserve(records.size() + samples);
    } catch (const std::bad_alloc&) {
        records.reserve(records.size() + std::min(samples, FallbackReserve));
    } catch (const std::length_error&) {
        records.reserve(records.size() + std::min(samples, FallbackReserve));
    }
}

void TRecordingBuilder::Take(const TFSData& sample) {
    Building.Samples.push_back(sample);
    if (Building.Samples.size() - Building.ChartIndex.Count() >= Piece)
        Catch();
}

void TRecordingBuilder::Append(const TFSData* samples, size_t count) {
    std::vector<TFSData>& records = Building.Samples;
    while (count > 0) {
        // Up to the next piece's end, so the index follows while the samples are warm.
        const size_t room = Piece - (records.size() - Building.ChartIndex.Count()) % Piece;
        const size_t n = std::min(count, room);
        records.insert(records.end(), samples, samples + n);
        samples += n;
        count -= n;
        if (records.size() - Building.ChartIndex.Count() >= Piece)
            Catch();
    }
}

void TRecordingBuilder::Catch() {
    if (Building.TimesRefused)
        return;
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

void TRecordingBuilder::TakeAll(std::vector<TFSData> records) {
    if (Building.Samples.empty()) {
        Building.Samples = std::move(records);
        Catch();
    } else {
        Append(records.data(), records.size());
    }
}

void TRecordingBuilder::Update() {
    Catch();
}

TRecording TRecordingBuilder::Finish() {
    Catch();
    if (!Building.TimesRefused) {
        Building.ChartIndex.Finish();
        Building.ChartStats.Finish();
    }
    // A lying header's reservation is given back.
    if (Building.Samples.capacity() > Building.Samples.size() + Building.Samples.size() / 8)
        Building.Samples.shrink_to_fit();
    TRecording done = std::move(Building);
    Building = {};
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
