#pragma once
// The recording file (.vrec): the samples exactly as the instrument sent them, where they came
// from, and a SHA-256 that proves both. docs/recording-format.md describes the layout.

#include "files/Recording.h"

#include <cstddef>
#include <cstdint>
#include <string>

class IProgress;
class TByteSource;
class TRecordingBuilder;
class TCancelToken;

constexpr char RecordingMagic[8] = {'\x89', 'V', 'R', 'E', 'C', '\r', '\n', '\x1A'};
constexpr uint32_t RecordingVersion = 1;
constexpr uint32_t RecordingMetadataMax = 65536;

// Whether the bytes begin as a recording file does (any version).
bool LooksLikeRecordingFile(const void* head, size_t size);
// Whether the file begins as a recording file does; one that cannot be read throws Exception
// "Soubor nelze otevřít" or "Soubor nelze přečíst" and the system's reason.
bool IsRecordingFile(const std::string& fileName);

// Writes through the safe writer, with the CSV export's refusal and messages.
void SaveRecordingFile(TRecordingRef recording, const std::string& fileName, IProgress& progress,
                       const TCancelToken& cancel);

// Reads and checks the whole source into the builder; a file that is not whole and as written is
// refused with an Exception naming what is wrong, and what the builder took is then not a
// recording. A claimed sample count that would not fit in memory is refused with the figures
// before anything is reserved. Throws ECancelled when `cancel` is set meanwhile.
void ReadRecordingFile(TByteSource& source, IProgress& progress, const TCancelToken& cancel,
                       TRecordingBuilder& builder);
// The same from a file, for callers that want only the samples and origin; on failure
// `recording` is left empty.
void ReadRecordingFile(const std::string& fileName, IProgress& progress, const TCancelToken& cancel,
                       TRecordingData& recording);

// The messages (Windows-1250), for the tests.
extern const char* const RecordingNotOurs;
extern const char* const RecordingChecksumWrong;
