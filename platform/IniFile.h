#pragma once
// A Windows INI file held in memory. Sections and keys it does not know survive a write, and the
// write replaces the file atomically.

#include <string>
#include <string_view>
#include <vector>

class TIniFile {
public:
    // Reads the file if it can; a missing or unreadable file gives an empty store.
    explicit TIniFile(std::string fileName);

    // Section names and keys compare without regard to (ASCII) case; values are kept as written
    // after the '='.
    std::string ReadString(const std::string &section, const std::string &key,
                           const std::string &defaultValue) const;
    // A value that is not a decimal integer gives the default.
    int ReadInteger(const std::string &section, const std::string &key, int defaultValue) const;
    // Throws Exception for a name or value that could not be read back as written: a line break
    // anywhere, a ']' in the section name, an empty key, a key with a '=' or surrounding blanks,
    // or one starting like a section or a comment.
    void WriteString(const std::string &section, const std::string &key, const std::string &value);
    void WriteInteger(const std::string &section, const std::string &key, int value);

    // Writes the whole store back through a temporary file and a rename; throws Exception when
    // the file cannot be written.
    void UpdateFile() const;

    const std::string &FileName() const { return FileName_; }

    // True when the file exists but could not be read. Writing the store back would then drop
    // whatever the file holds, so a caller may prefer to leave it alone.
    bool Unreadable() const { return Unreadable_; }

    // The store as file text (LF line ends), and the store replaced by parsing a text (CR LF or
    // LF line ends).
    std::string Text() const;
    void SetText(std::string_view text);

private:
    struct TEntry {
        std::string Key, Value;
        // A line that is not "key=value" (a comment, a blank line) is kept as it stands in Line,
        // with an empty Key.
        std::string Line;
    };
    struct TSection {
        std::string Name;
        std::vector<TEntry> Entries;
        // The "[Name]" line as read; empty for a section added since, or for the lines before
        // the first section (Preamble).
        std::string Header;
        bool Preamble = false;
    };
    TSection *FindSection(const std::string &name);
    const TSection *FindSection(const std::string &name) const;

    std::string FileName_;
    std::vector<TSection> Sections;
    bool Unreadable_ = false;
};
