#pragma once
// A Windows INI file held in memory. Sections and keys it does not know survive a write, and the
// write replaces the file atomically.

#include <string>
#include <vector>

class TIniFile {
public:
    // Reads the file if it can; a missing or unreadable file gives an empty store.
    explicit TIniFile(std::string fileName);

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // A value that is not a decimal integer gives the default.
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);

    // Writes the whole store back through a temporary file and a rename; throws Exception when
    // the file cannot be written.
    void UpdateFile() const;

    const std::string& FileName() const { return FileName_; }

private:
    struct TEntry {
        std::string Key, Value;
    };
    struct TSection {
        std::string Name;
        std::vector<TEntry> Entries;
    };
    TSection* FindSection(const std::string& name);
    const TSection* FindSection(const std::string& name) const;

    std::string FileName_;
    std::vector<TSection> Sections;
};
