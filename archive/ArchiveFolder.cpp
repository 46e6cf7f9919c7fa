/*
 * Keeps recordings in one folder as files named by the SHA-256 of their bytes, so that a file can
 * be checked against its own name at any time. Samples pass through a temporary file that is
 * written, hashed, read back and compared, then renamed to its hash and hashed again. Failures are
 * thrown as Exception with cp1250 text; Verify turns such an exception into a UTF-8 reason
 * instead.
 */
#include "archive/ArchiveFolder.h"

#include "archive/ArchiveHost.h"
#include "files/RecordingFile.h"
#include "files/Sha256.h"

#include "platform/CancelToken.h"
#include "platform/Cp1250.h"
#include "platform/Exception.h"
#include "platform/FileRead.h"
#include "platform/SystemError.h"
#include "protocol/Progress.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr const char* Extension = ".vrec";
constexpr const char* PartPrefix = ".part-";

// Paths are UTF-8 here while exception texts are cp1250, which Verify relies on when it converts a
// message back.
std::string Shown(const std::string& path) {
    return Utf8ToCp1250(path);
}

[[noreturn]] void Failed(const std::string& path, const std::string& reason) {
    throw Exception(Shown(path) + ": " + reason);
}

// ".part-HOST-PID-N.vrec": whose it is, so that another sync can tell a live one from a leftover.
std::string PartName() {
    // The counter keeps two stores of one process apart, in different threads too, since it is
    // atomic. Process 4711 on host lab makes .part-lab-4711-0.vrec first, then
    // .part-lab-4711-1.vrec.
    static std::atomic<unsigned> counter{0};
    return std::string(PartPrefix) + HostName() + "-" + std::to_string(ProcessId()) + "-" +
           std::to_string(counter++) + Extension;
}

bool LeftoverOfDeadSync(const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    const std::string rest = name.substr(std::strlen(PartPrefix));
    const std::string host = HostName();
    std::error_code error;
    const auto age = fs::file_time_type::clock::now() - entry.last_write_time(error);
    // Age decides first, for any machine's file, since a process id says nothing about another
    // host and may have been reused on this one. When the time can't be read, the name decides.
    if (!error && age > std::chrono::hours(24))
        return true;
    if (rest.compare(0, host.size() + 1, host + "-") != 0)
        return false; // another machine's, and young: it may be writing it now
    // With host lab the rest is lab-4711-0.vrec; the number starts at index 4 and strtol stops at
    // the next hyphen, giving 4711.
    const long pid = std::strtol(rest.c_str() + host.size() + 1, nullptr, 10);
    return !ProcessAlive(pid);
}

} // namespace

bool IsHashName(const std::string& fileName) {
    // The length, 64 digits and 5 characters of extension, is tested first, so that compare at 64
    // and the loop stay inside the string. Capitals are refused, and so is a temporary, whose
    // first character is a point.
    if (fileName.size() != 64 + std::strlen(Extension) ||
        fileName.compare(64, std::string::npos, Extension) != 0)
        return false;
    for (size_t i = 0; i < 64; ++i)
        if (!((fileName[i] >= '0' && fileName[i] <= '9') ||
              (fileName[i] >= 'a' && fileName[i] <= 'f')))
            return false;
    return true;
}

TArchiveFolder::TArchiveFolder(std::string folder) : Folder(std::move(folder)) {
    std::error_code error;
    fs::create_directories(Folder, error);
    if (error)
        Failed(Folder, SystemErrorText(error.value()));
    if (!fs::is_directory(Folder, error))
        Failed(Folder, "not a folder");
}

std::string TArchiveFolder::PathFor(const std::string& folder, const std::string& sha256) {
    return (fs::path(folder) / (sha256 + Extension)).string();
}

void TArchiveFolder::RemoveLeftovers() const {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(PartPrefix, 0) == 0 && LeftoverOfDeadSync(entry)) {
            std::error_code ignored;
            fs::remove(entry.path(), ignored);
        }
    }
}

std::vector<std::string> TArchiveFolder::Held() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder, error))
        if (IsHashName(entry.path().filename().string()))
            names.push_back(entry.path().filename().string().substr(0, 64));
    // Unlike in RemoveLeftovers, a folder that can't be opened must not pass for an empty one.
    if (error)
        Failed(Folder, SystemErrorText(error.value()));
    return names;
}

std::string TArchiveFolder::HashOf(const std::string& file, int64_t* bytes) {
    TInputFile input(file, "Soubor nelze otev\xF8\xEDt");
    TSha256 hash;
    std::vector<char> piece(1 << 20);
    int64_t total = 0;
    // Pieces of 1 MiB keep memory use the same for any file size; a read of 0 bytes ends the loop.
    while (const size_t got =
               input.Read(piece.data(), piece.size(), "Soubor nelze p\xF8\xE8\xEDst")) {
        hash.Update(piece.data(), got);
        total += static_cast<int64_t>(got);
    }
    if (bytes)
        *bytes = total;
    return DigestToHex(hash.Final());
}

TStoredFile TArchiveFolder::Store(const std::vector<TFSData>& records,
                                  const TCancelToken& cancel) const {
    const std::string part = (fs::path(Folder) / PartName()).string();
    struct TRemovePart {
        const std::string& Path;
        // Runs on every way out, also when a cancel is thrown. After the rename the temporary name
        // is gone and the removal does nothing.
        ~TRemovePart() {
            std::error_code ignored;
            fs::remove(Path, ignored);
        }
    } removePart{part};
    // Only the samples: where they came from is the index's, and the same samples make the same
    // file whoever fetched them.
    TNullProgress quiet;
    SaveRecordingFile(TRecordingRef(TRecordingInfo(), records), part, quiet, cancel);
    TStoredFile stored;
    stored.Sha256 = HashOf(part, &stored.Bytes);
    TRecordingData back;
    ReadRecordingFile(part, quiet, cancel, back);
    // Sizes are compared first, so that memcmp never runs past the shorter buffer; empty vectors
    // are kept from it because their data() may be null.
    if (back.Records.size() != records.size() ||
        (!records.empty() &&
         std::memcmp(back.Records.data(), records.data(), records.size() * sizeof(TFSData)) != 0))
        Failed(part, "the file read back differs from what was downloaded");
    const std::string target = FileFor(stored.Sha256);
    std::error_code error;
    // The same samples stored by another sync meanwhile are the same bytes: the rename replaces
    // them by themselves.
    fs::rename(part, target, error);
    if (error)
        Failed(target, SystemErrorText(error.value()));
    // The rename is flushed before returning, because callers then write an index row that relies
    // on the file. SyncFolder leaves errno as the failure set it.
    if (!SyncFolder(Folder))
        Failed(Folder, SystemErrorText(errno));
    // Once more from its final name, which is what the index will point to.
    if (HashOf(target) != stored.Sha256)
        Failed(target, "the stored file does not hash to its name");
    return stored;
}

bool TArchiveFolder::Verify(const std::string& sha256, std::string& reason,
                            int64_t* samples) const {
    const std::string file = FileFor(sha256);
    try {
        if (!fs::exists(file)) {
            reason = "missing";
            return false;
        }
        if (HashOf(file) != sha256) {
            reason = "damaged: its SHA-256 is not its name";
            return false;
        }
        // A matching hash shows that the bytes are those once stored; reading them as well shows
        // that they parse, and gives the sample count.
        TRecordingData back;
        TNullProgress quiet;
        TCancelToken never;
        ReadRecordingFile(file, quiet, never, back);
        if (samples)
            *samples = static_cast<int64_t>(back.Records.size());
        return true;
    } catch (const Exception& e) {
        reason = Cp1250ToUtf8(e.Message);
        std::replace(reason.begin(), reason.end(), '\n', ' ');
        return false;
    }
}
