/*
 * Saves and opens the checksummed recording format: a fixed head, metadata as key=value lines, the
 * sample count, the samples and a SHA-256 of all that precedes it. Numbers in the head are
 * little-endian, while AnalogIn is stored in the opposite byte order from memory and swapped on
 * the way in and out. The reader checks the sizes against each other before it reserves room,
 * passes the samples to the builder piece by piece, and compares the digest at the end. The
 * builder therefore holds samples that are not yet verified until ReadRecordingFile returns.
 */
#include "files/RecordingFile.h"

#include "files/ByteSource.h"
#include "files/HashPipe.h"
#include "files/OutputFile.h"
#include "files/SaveWatch.h"
#include "files/Sha256.h"
#include "files/SizeCheck.h"
#include "model/RecordingBuilder.h"

#include "platform/CancelToken.h"
#include "platform/Exception.h"
#include "protocol/Progress.h"
#include "protocol/varnik.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

const char* const RecordingNotOurs = "Soubor nen\xED z\xE1znam programu Varnik ani jeho CSV";
const char* const RecordingChecksumWrong = "Kontroln\xED sou\xE8"
                                           "et nesouhlas\xED: soubor byl po ulo\x9E"
                                           "en\xED zm\xECn\xECn nebo "
                                           "po\x9Akozen";

namespace {

// The version stands at offset 8 and the metadata length at 12, four bytes each.
constexpr size_t HeadSize = 16;   // magic, version, metadata length
constexpr size_t CountSize = 8;   // sample count
constexpr size_t DigestSize = 32; // SHA-256 at the end
// Pieces between two looks at the cancel and the progress.
constexpr size_t PieceRecords = 1 << 18;
// Below this the threads that sum up the samples cost more than they save.
constexpr uint64_t AsideFrom = 8ull << 20;

// Writes the lowest byte first whatever the machine's own order: 0x0102 in four bytes becomes 02
// 01 00 00.
void PutLe(char* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<char>(value >> (8 * i));
}

// Undoes PutLe by starting from the last byte, the highest: 02 01 00 00 gives 0x0102 again.
uint64_t GetLe(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | in[i];
    return value;
}

// The wire's order of AnalogIn, most significant byte first; the same swap turns it back.
void SwapAnalog(TFSData* records, size_t count) {
    for (size_t i = 0; i < count; ++i)
        ReverseBytes(reinterpret_cast<uint8_t*>(&records[i].AnalogIn), 4);
}

// ParseMetadata ends an entry at a line feed, so one inside a value would start a false entry. It
// becomes a space and does not come back on reading.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Values that are not known are left out, and reading then leaves those fields at their defaults.
// Index 0 is a real position and is written; only a negative one counts as none. For the baud rate
// and the announced count, 0 already means none.
std::string Metadata(const TRecordingInfo& info) {
    std::string text;
    auto line = [&](const char* key, const std::string& value) {
        if (!value.empty())
            text += std::string(key) + "=" + OneLine(value) + "\n";
    };
    line("caption", info.Caption);
    if (info.CatalogIndex >= 0)
        line("index", std::to_string(info.CatalogIndex));
    line("downloaded", info.Downloaded);
    line("port", info.Port);
    if (info.BaudRate > 0)
        line("baudrate", std::to_string(info.BaudRate));
    line("program", info.Program);
    if (info.Announced > 0)
        line("announced", std::to_string(info.Announced));
    return text;
}

[[noreturn]] void Damaged(const std::string& what) {
    throw Exception("Soubor je po\x9Akozen: " + what);
}

bool ToNumber(const std::string& text, int64_t& value) {
    // Digits only, so signs and spaces are refused. Eighteen digits are at most
    // 999,999,999,999,999,999, which fits an int64_t, so stoll cannot throw.
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::stoll(text);
    return true;
}

// Takes the text apart line by line; an empty text gives a default TRecordingInfo. When a key is
// repeated, the later line wins.
TRecordingInfo ParseMetadata(const std::string& text) {
    TRecordingInfo info;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos)
            Damaged("hlavi\xE8ka nekon\xE8\xED koncem \xF8\xE1"
                    "dku");
        const std::string line = text.substr(start, end - start);
        // Steps over the line feed. For "port=COM1\n" the end is 9 and the next line starts at 10,
        // the text's size, so the loop stops.
        start = end + 1;
        // The first equals sign divides the line, so a value may contain more of them:
        // "caption=a=b" gives "a=b". A line that starts with one has no key and is refused.
        const size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0)
            Damaged("\xF8\xE1"
                    "dek hlavi\xE8ky nem\xE1 tvar kl\xED\xE8=hodnota");
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        int64_t number = 0;
        if (key == "caption") {
            info.Caption = value;
        } else if (key == "index") {
            if (!ToNumber(value, number))
                Damaged("index nen\xED \xE8\xEDslo");
            info.CatalogIndex = number;
        } else if (key == "downloaded") {
            info.Downloaded = value;
        } else if (key == "port") {
            info.Port = value;
        } else if (key == "baudrate") {
            // ToNumber lets through up to 18 digits; the limit keeps the cast to int below from
            // changing the value.
            if (!ToNumber(value, number) || number > std::numeric_limits<int>::max())
                Damaged("rychlost nen\xED \xE8\xEDslo");
            info.BaudRate = static_cast<int>(number);
        } else if (key == "program") {
            info.Program = value;
        } else if (key == "announced") {
            if (!ToNumber(value, number))
                Damaged("po\xE8"
                        "et ohl\xE1\x9A"
                        "en\xFD"
                        "ch vzork\xF9 nen\xED \xE8\xEDslo");
            info.Announced = static_cast<uint64_t>(number);
        } // keys of later versions of the program are skipped
    }
    return info;
}

} // namespace

bool LooksLikeRecordingFile(const void* head, size_t size) {
    return size >= sizeof RecordingMagic &&
           std::memcmp(head, RecordingMagic, sizeof RecordingMagic) == 0;
}

// Looks at the opening bytes alone: true does not mean that the file is complete or that its
// checksum agrees.
bool IsRecordingFile(const std::string& fileName) {
    char head[sizeof RecordingMagic] = {};
    TFileSource file(fileName);
    return LooksLikeRecordingFile(head, file.Peek(head, sizeof head));
}

// Hashes the same bytes in the same order as they are put into the file. The digest itself is not
// hashed, as the reader expects.
void SaveRecordingFile(TRecordingRef recording, const std::string& fileName, IProgress& progress,
                       const TCancelToken& cancel) {
    TOutputFile file(fileName);
    TSaveWatch watch(progress, cancel, recording.Records.size());
    const std::string metadata = Metadata(recording.Info);
    char head[HeadSize], countBytes[CountSize];
    std::memcpy(head, RecordingMagic, sizeof RecordingMagic);
    PutLe(head + 8, RecordingVersion, 4);
    PutLe(head + 12, metadata.size(), 4);
    PutLe(countBytes, recording.Records.size(), 8);
    TSha256 hash;
    // The three parts before the samples, in file order; the reader feeds its hash with them in
    // the same order.
    for (const auto& [data, size] : {std::pair<const void*, size_t>{head, HeadSize},
                                     {metadata.data(), metadata.size()},
                                     {countBytes, CountSize}}) {
        hash.Update(data, size);
        file.Put(data, size);
    }
    std::vector<TFSData> piece;
    // Goes in pieces of 262,144 samples, so a cancel is noticed between them and the swapped copy
    // stays small. 600,000 samples make three pieces, the last of 75,712.
    for (size_t at = 0; at < recording.Records.size(); at += PieceRecords) {
        watch.Look(at);
        const size_t count = std::min(PieceRecords, recording.Records.size() - at);
        // The caller's samples are const and may be on show in a window, so the swap is done on a
        // copy, whose memory is reused from piece to piece.
        piece.assign(recording.Records.begin() + static_cast<ptrdiff_t>(at),
                     recording.Records.begin() + static_cast<ptrdiff_t>(at + count));
        SwapAnalog(piece.data(), count);
        hash.Update(piece.data(), count * sizeof(TFSData));
        file.Put(piece.data(), count * sizeof(TFSData));
    }
    const TSha256Digest digest = hash.Final();
    file.Put(digest.data(), digest.size());
    // The last chance to cancel before Commit replaces the target.
    watch.Look(recording.Records.size());
    file.Commit();
}

// Runs the streaming reader below over a file. `recording` is emptied first and filled only after
// the checksum has agreed, so a failure leaves it empty.
void ReadRecordingFile(const std::string& fileName, IProgress& progress, const TCancelToken& cancel,
                       TRecordingData& recording) {
    recording = TRecordingData();
    TFileSource file(fileName);
    TRecordingBuilder builder;
    ReadRecordingFile(file, progress, cancel, builder);
    TRecording read = builder.Finish();
    recording.Info = std::move(read.Info);
    recording.Records = std::move(read).TakeRecords();
}

// The checks go from the cheapest to the dearest: magic, version, sizes, metadata, then samples
// and digest. The source must stand at its beginning, since the parts are read in sequence without
// seeking. After an exception the builder may hold part of the samples and must not be finished.
void ReadRecordingFile(TByteSource& file, IProgress& progress, const TCancelToken& cancel,
                       TRecordingBuilder& builder) {
    const unsigned long long size = file.Size();
    uint8_t head[HeadSize];
    const size_t got = file.Read(head, HeadSize);
    // Comes before the length check, so that a short foreign file is called foreign and not a
    // truncated recording.
    if (!LooksLikeRecordingFile(head, got))
        throw Exception(RecordingNotOurs);
    if (got < HeadSize)
        throw Exception("Soubor je zkr\xE1"
                        "cen: kon\xE8\xED uprost\xF8"
                        "ed hlavi\xE8ky");
    const uint64_t version = GetLe(head + 8, 4);
    if (version != RecordingVersion)
        throw Exception("Soubor m\xE1 verzi form\xE1tu " + std::to_string(version) +
                        ", tento program zn\xE1 jen verzi " + std::to_string(RecordingVersion) +
                        ": otev\xF8"
                        "ete jej nov\xECj\x9A\xEDm programem");
    const uint64_t metadataSize = GetLe(head + 12, 4);
    // The length is the file's own claim and could be close to 4 GB, so it is limited before a
    // string of that size is allocated.
    if (metadataSize > RecordingMetadataMax)
        Damaged("hlavi\xE8ka je del\x9A\xED ne\x9E " + std::to_string(RecordingMetadataMax) + " B");
    // The size of a file without samples. With 100 bytes of metadata it is 16 + 100 + 8 + 32 =
    // 156.
    const unsigned long long fixed = HeadSize + metadataSize + CountSize + DigestSize;
    // Also keeps the subtraction for `room` from wrapping below zero.
    if (size < fixed)
        throw Exception("Soubor je zkr\xE1"
                        "cen: kon\xE8\xED v hlavi\xE8"
                        "ce");
    std::string metadata(metadataSize, '\0');
    uint8_t countBytes[CountSize];
    if (file.Read(metadata.data(), metadataSize) != metadataSize ||
        file.Read(countBytes, CountSize) != CountSize)
        throw Exception("Soubor je zkr\xE1"
                        "cen: kon\xE8\xED v hlavi\xE8"
                        "ce");
    const uint64_t count = GetLe(countBytes, 8);
    // Dividing the real size, not multiplying the claimed count, keeps a huge count from
    // overflowing. Once count is no more than room, the multiplication for `expected` is bounded
    // by the file's size.
    const unsigned long long room = (size - fixed) / sizeof(TFSData);
    if (count > room)
        throw Exception("Soubor je zkr\xE1"
                        "cen: po\xE8"
                        "et vzork\xF9 v hlavi\xE8"
                        "ce je " +
                        std::to_string(count) + ", soubor jich obsahuje jen " +
                        std::to_string(room));
    const unsigned long long expected = fixed + count * sizeof(TFSData);
    // The division dropped any remainder, so surplus bytes fewer than one sample are caught here
    // as well.
    if (size > expected)
        Damaged("za posledn\xEDm vzorkem n\xE1sleduje je\x9At\xEC " +
                std::to_string(size - expected) + " B");
    // The count is the file's word; the machine decides whether it fits.
    CheckSamplesFit(count);

    TSha256 hash;
    hash.Update(head, HeadSize);
    hash.Update(metadata.data(), metadata.size());
    hash.Update(countBytes, CountSize);

    // The metadata first: a damaged header is refused before the samples are read.
    const TRecordingInfo info = ParseMetadata(metadata);
    // A large file's index and statistics are built beside the reading, as the hash is.
    if (count * sizeof(TFSData) >= AsideFrom && builder.Count() == 0)
        builder.BuildAside();
    // By now the count has been checked against both the file's size and the machine, so the
    // builder is not told an unchecked number.
    builder.Announce(static_cast<size_t>(count));
    // Rounded down to whole samples, so that no sample is split between two pieces.
    constexpr size_t PieceSamples = THashPipe::PieceSize / sizeof(TFSData);
    // The bar counts pieces, which always fit an int.
    TProgressGuard guard(progress, "Na\xE8\xEDt\xE1m soubor",
                         static_cast<int>(count / PieceSamples + 1));
    // Holds one piece, or the whole recording when that is shorter, and is reused on each pass.
    std::vector<TFSData> native(static_cast<size_t>(std::min<uint64_t>(PieceSamples, count)));
    {
        // One pass: each piece is read once and hashed on the pipe's thread as it stands, while
        // its copy in native order goes to the builder.
        THashPipe pipe(hash, count * sizeof(TFSData));
        // For two and a half pieces of samples the bar's maximum is 3 and the positions are 1, 2
        // and 3. With no samples the loop is skipped and the digest is checked straight away.
        for (uint64_t at = 0; at < count; at += PieceSamples) {
            cancel.ThrowIfCancelled();
            const size_t n = static_cast<size_t>(std::min<uint64_t>(PieceSamples, count - at));
            uint8_t* piece = pipe.Next();
            if (file.Read(piece, n * sizeof(TFSData)) != n * sizeof(TFSData))
                throw Exception("Soubor je zkr\xE1"
                                "cen: skon\xE8il b\xEChem \xE8ten\xED");
            pipe.Submit(n * sizeof(TFSData));
            // After Submit the pipe's thread may still be reading the piece, and the digest covers
            // the stored byte order. The swap must therefore not touch the piece itself, only this
            // copy.
            std::memcpy(native.data(), piece, n * sizeof(TFSData));
            SwapAnalog(native.data(), n);
            try {
                builder.Append(native.data(), n);
            } catch (const std::bad_alloc&) {
                SamplesTooLarge(count); // the machine gave less than it said it had
            }
            progress.SetPosition(static_cast<int>(at / PieceSamples + 1));
        }
        // The hash must have taken in the last piece before Final is called. When an exception
        // leaves the block instead, the pipe's destructor joins its thread while `hash` still
        // exists.
        pipe.Drain();
    }
    cancel.ThrowIfCancelled();
    uint8_t stored[DigestSize];
    // The samples have been read to their end, so the source now stands at the digest.
    if (file.Read(stored, DigestSize) != DigestSize)
        throw Exception("Soubor je zkr\xE1"
                        "cen: chyb\xED kontroln\xED sou\xE8"
                        "et");
    const TSha256Digest digest = hash.Final();
    if (std::memcmp(digest.data(), stored, DigestSize) != 0)
        throw Exception(RecordingChecksumWrong);
    // Set last, so the builder gets the origin only when the checksum has agreed.
    builder.Info() = info;
}
