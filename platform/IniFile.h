#pragma once
// A Windows INI file held in memory. Sections, keys and lines it does not know survive a write as
// they stand, and the write replaces the file atomically.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TIniFile {
public:
    // A settings file has a few hundred bytes; anything past this is not one.
    static constexpr size_t MaxFileSize = 1 << 20;

    // Reads the file if it can; a missing or unreadable file gives an empty store. Only a regular
    // file of at most MaxFileSize bytes is read. A leading UTF-8 byte-order mark is skipped (and
    // written back).
    explicit TIniFile(std::string fileName);

    // Section names and keys compare without regard to (ASCII) case. Blanks around keys and
    // values do not count, as with Windows' own INI readers.
    std::string ReadString(const std::string &section, const std::string &key,
                           const std::string &defaultValue) const;
    // A value that is not a decimal integer gives the default.
    int ReadInteger(const std::string &section, const std::string &key, int defaultValue) const;
    // Throws Exception for a name or value that would change the file's structure: a line break
    // anywhere, a ']' in the section name, an empty key, a key with a '=' or surrounding blanks,
    // or one starting like a section or a comment. A key already in the file keeps its line,
    // with only the value replaced; blanks around a value do not read back.
    void WriteString(const std::string &section, const std::string &key, const std::string &value);
    void WriteInteger(const std::string &section, const std::string &key, int value);

    // Writes the whole store back through a temporary file and a rename; throws Exception when
    // the file cannot be written.
    void UpdateFile() const;

    const std::string &FileName() const { return FileName_; }

    // Why a file that exists was not read.
    enum class TProblem { None, SystemError, NotAFile, TooLarge };
    TProblem Problem() const { return Problem_; }
    int ProblemError() const { return ProblemError_; } // the errno of SystemError

    // True when the file exists but could not be read. Writing the store back would then drop
    // whatever the file holds, so a caller may prefer to leave it alone.
    bool Unreadable() const { return Problem_ != TProblem::None; }

    // The store as file text (LF line ends), and the store replaced by parsing a text (CR LF or
    // LF line ends).
    std::string Text() const;
    void SetText(std::string_view text);

private:
    // One line as it stands. For "key=value" the two spans say where the key and the value
    // are, blanks around them excluded; any other line (a comment, a blank line) has no key.
    // One small record per line keeps the memory proportional to the file.
    struct TEntry {
        std::string Line;
        uint32_t KeyBegin = 0, KeyLength = 0, ValueBegin = 0, ValueLength = 0;
        bool IsKey() const { return KeyLength != 0; }
        std::string_view Key() const { return std::string_view(Line).substr(KeyBegin, KeyLength); }
        std::string_view Value() const {
            return std::string_view(Line).substr(ValueBegin, ValueLength);
        }
    };
    static TEntry ParseEntry(std::string_view line);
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
    TProblem Problem_ = TProblem::None;
    int ProblemError_ = 0;
    bool ByteOrderMark = false;
};
