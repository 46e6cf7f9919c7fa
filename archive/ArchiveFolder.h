#pragma once
// The archive's folder: each recording file named by its SHA-256 (64 hexadecimal digits and
// .vrec), written under a temporary name of this process's and renamed only once it is whole and
// read back, so that a killed sync leaves at most a temporary, which the next one removes.

#include "files/Recording.h"

class TCancelToken;

#include <cstdint>
#include <string>
#include <vector>

struct TStoredFile {
    std::string Sha256;
    int64_t Bytes = 0;
};

class TArchiveFolder {
public:
    // Makes the folder when missing; throws Exception naming the folder and the reason.
    explicit TArchiveFolder(std::string folder);

    const std::string& Path() const { return Folder; }
    std::string FileFor(const std::string& sha256) const { return PathFor(Folder, sha256); }
    // The same, for a folder not opened (nothing is made).
    static std::string PathFor(const std::string& folder, const std::string& sha256);

    // Removes the temporaries of syncs that no longer run (on this machine, or a day old).
    void RemoveLeftovers() const;
    // The names of the files held, hash-named ones only.
    std::vector<std::string> Held() const;

    // Writes the samples as a recording file (nothing but the samples, so that the same
    // recording makes the same bytes), reads it back and compares, and puts it under its hash.
    // Throws Exception naming the file and the reason; nothing is left under a hash name then.
    // Throws ECancelled once `cancel` is set.
    TStoredFile Store(const std::vector<TFSData>& records, const TCancelToken& cancel) const;

    // The SHA-256 of a file's bytes; throws Exception when it cannot be read.
    static std::string HashOf(const std::string& file, int64_t* bytes = nullptr);
    // Whether the file under `sha256` is there, hashes to its name and reads as a whole
    // recording file; `reason` says what is wrong when not.
    bool Verify(const std::string& sha256, std::string& reason, int64_t* samples = nullptr) const;

private:
    std::string Folder;
};

bool IsHashName(const std::string& fileName);
