// Fuzzes the recording-file reader with the input as a file's contents, read from memory: whatever
// the header claims (lengths, counts, versions), it refuses without reading past the end or
// reserving more than the bytes hold, and yields nothing then. An input that is accepted saves
// again to a real file that reads back the same samples and origin (the targets' one path through
// the file system).

#include "files/ByteSource.h"
#include "files/RecordingFile.h"
#include "model/RecordingBuilder.h"
#include "support/FuzzCheck.h"
#include "support/FuzzFile.h"

#include "platform/CancelToken.h"
#include "platform/Exception.h"
#include "protocol/Progress.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace {
// The writers' progress and cancel, where nothing watches or cancels.
TNullProgress NoProgress;
const TCancelToken NoCancel;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TNullProgress progress;
    TCancelToken cancel;
    TRecordingData recording;
    try {
        TMemorySource source(data, size, "fuzz.vrec");
        TRecordingBuilder builder;
        ReadRecordingFile(source, progress, cancel, builder);
        TRecording read = builder.Finish();
        recording.Info = read.Info;
        recording.Records = std::move(read).TakeRecords();
    } catch (const Exception&) {
        return 0;
    }
    FUZZ_CHECK(recording.Records.size() * 16 <= size);
    const std::string name = WriteFuzzFile(data, size);
    SaveRecordingFile(recording, name, NoProgress, NoCancel);
    TRecordingData again;
    ReadRecordingFile(name, progress, cancel, again);
    FUZZ_CHECK(again.Records.size() == recording.Records.size());
    FUZZ_CHECK(again.Records.empty() || std::memcmp(again.Records.data(), recording.Records.data(),
                                                    recording.Records.size() * 16) == 0);
    FUZZ_CHECK(again.Info.Caption == recording.Info.Caption);
    return 0;
}
