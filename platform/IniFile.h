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
    // file of at most maxFileSize bytes is read. A leading UTF-8 byte-order mark is skipped (and
    // written back).
    explicit TIniFile(std::string fileName, size_t maxFileSize = MaxFileSize);

    // Section names and keys compare without regard to (ASCII) case. Blanks around keys and
    // values do not count, as with Windows' own INI readers.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // A value that is not a decimal integer gives the default.
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    // Throws Exception for a name or value that would change the file's structure: a line break
    // anywhere, a ']' in the section name, an empty key, a key with a '=' or surrounding blanks,
    // or one starting like a section or a comment. A key already in the file keeps its line,
    // with only the value replaced; blanks around a value do not read back.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);

    // Writes the whole store back through a temporary file and a rename; throws Exception when
    // the file cannot be written.
    void UpdateFile() const;
    // True when the file read holds, byte for byte, what UpdateFile would write now, so that a
    // write would change nothing; false for a file that was missing or not read.
    bool UpToDate() const { return ReadAsWritten && !Changed; }

    const std::string& FileName() const { return FileName_; }

    // Why a file that exists was not read.
    enum class TProblem { None, SystemError, NotAFile, TooLarge };
    TProblem Problem() const { return Problem_; }
    int ProblemError() const { return ProblemError_; } // the errno of SystemError

    // True when the file exists but could not be read. Writing the store back would then drop
    // whatever the file holds, so a caller may prefer to leave it alone.
    bool Unreadable() const { return Problem_ != TProblem::None; }
    // True when there was no file to read.
    bool Missing() const { return Missing_; }

    // The store as file text with the given line end, and the store replaced by parsing a text
    // (CR LF or LF line ends). UpdateFile writes the system's own line end (IniLineEnd).
    std::string Text(std::string_view lineEnd = "\n") const;
    void SetText(std::string_view text);

private:
    // Every line as it stands, in one block of text: a line is where it starts and how long it
    // is, and what it is (a section header, a key, anything else) is read from it when asked.
    // Eight bytes a line keeps the memory proportional to the file, however it is made up.
    struct TLine {
        uint32_t Offset = 0, Length = 0;
    };
    std::string_view LineText(const TLine& line) const {
        return std::string_view(Store).substr(line.Offset, line.Length);
    }
    TLine AddLine(std::string_view text);
    // The index of the header line of the first section of that name, or Lines.size().
    size_t FindSection(std::string_view name) const;

    std::string FileName_;
    std::string Store;
    std::vector<TLine> Lines;
    TProblem Problem_ = TProblem::None;
    int ProblemError_ = 0;
    bool Missing_ = false;
    bool ByteOrderMark = false;
    bool ReadAsWritten = false; // the file's bytes are what UpdateFile writes for its store
    bool Changed = false;       // a write has changed the store since the file was read
};
