/*
 * Holds INI text as one block with a list of offsets and lengths that gives the order of its
 * lines. Loading splits the file into lines; what a line means is not stored, so lookups parse
 * from a section's header up to the next one. A write appends new text to the block and points the
 * list at it, leaving replaced bytes behind unused. Saving joins the listed lines in order, so
 * those leftovers do not reach the file.
 */
#include "IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/Conversions.h"
#include "platform/Cp1250.h"
#include "platform/Exception.h"
#include "platform/FileRead.h"
#include "platform/IniLocation.h"
#include "platform/SystemError.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool IsCommentStart(char c) {
    return c == ';' || c == '#';
}

// A section header: "[name]" with blanks around; the name is what stands up to the first ']'.
bool SectionHeader(std::string_view line, std::string_view& name) {
    const std::string_view trimmed = Trim(line);
    const size_t close = trimmed.find(']');
    if (trimmed.empty() || trimmed.front() != '[' || close == std::string_view::npos)
        return false;
    // The '[' at index 0 puts close at 1 or more, so close - 1 cannot wrap; "[ a ] x" gives "a"
    // and "[]" an empty name.
    name = Trim(trimmed.substr(1, close - 1));
    return true;
}

// "key=value" outside a header: the key before the first '=', both without the blanks around.
// An empty value sits where a written one would go: after the blanks that follow the '='.
bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    std::string_view name;
    // Headers are ruled out first: "[a] b=c" holds a '=' but opens section "a".
    if (SectionHeader(line, name))
        return false;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    key = Trim(line.substr(0, equals));
    if (key.empty() || IsCommentStart(key.front()))
        return false;
    value = Trim(line.substr(equals + 1));
    // WriteString turns the value's address into an offset in the line, so even an empty value has
    // to point into it: offset 4 for "k=  ".
    if (value.empty())
        value = line.substr(line.size());
    return true;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

std::string FileErrorMessage(const char* what, const std::string& fileName, int error) {
    // SystemErrorText is Windows-1250 already, so it joins after the conversion; passing it
    // through as UTF-8 would garble accented letters.
    return Utf8ToCp1250(std::string(what) + " \"" + fileName + "\". ") + SystemErrorText(error);
}

} // namespace

TIniFile::TIniFile(std::string fileName, size_t maxFileSize) : FileName_(std::move(fileName)) {
    std::string text;
    switch (ReadRegularFile(FileName_, maxFileSize, text, ProblemError_)) {
    case TFileRead::Read:
        SetText(text);
        // Must follow SetText, which clears the flag. A last line without its line end, or line
        // ends foreign to this system, makes the two texts differ.
        ReadAsWritten = Text(IniLineEnd()) == text;
        break;
    case TFileRead::Missing:
        Missing_ = true;
        break;
    case TFileRead::NotAFile:
        Problem_ = TProblem::NotAFile;
        break;
    case TFileRead::TooLarge:
        Problem_ = TProblem::TooLarge;
        break;
    case TFileRead::Failed:
        Problem_ = TProblem::SystemError;
        break;
    }
}

TIniFile::TLine TIniFile::AddLine(std::string_view text) {
    TLine line;
    // The offset is the store's size before the append. Appending may move the block, so views
    // taken earlier from LineText must not be used afterwards; 32-bit offsets need a store below 4
    // GiB.
    line.Offset = static_cast<uint32_t>(Store.size());
    line.Length = static_cast<uint32_t>(text.size());
    Store.append(text);
    return line;
}

void TIniFile::SetText(std::string_view text) {
    ReadAsWritten = false; // the store no longer comes from the file
    Store.clear();
    Lines.clear();
    constexpr std::string_view Bom = "\xEF\xBB\xBF";
    ByteOrderMark = text.substr(0, Bom.size()) == Bom;
    if (ByteOrderMark)
        text.remove_prefix(Bom.size());
    Store.reserve(text.size());
    Lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);

    // A '\n' closes a line and does not open another: "a" and "a\n" both give one line, "a\n\n"
    // gives two.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Every CR at the end goes, so that what is written reads back the same.
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        Lines.push_back(AddLine(line));
    }
}

std::string TIniFile::Text(std::string_view lineEnd) const {
    std::string text = ByteOrderMark ? "\xEF\xBB\xBF" : "";
    text.reserve(Store.size() + Lines.size() * lineEnd.size() + 3);
    for (const TLine& line : Lines) {
        text += LineText(line);
        text += lineEnd;
    }
    return text;
}

// When a section name occurs twice, only the first is found, for reading and writing alike.
size_t TIniFile::FindSection(std::string_view name) const {
    std::string_view found;
    for (size_t i = 0; i < Lines.size(); ++i)
        if (SectionHeader(LineText(Lines[i]), found) && SameText(found, name))
            return i;
    return Lines.size();
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    std::string_view name, value;
    // For an unknown section this starts at Lines.size() + 1 and the loop does not run. The first
    // matching key wins, and a key with an empty value returns that, not the default.
    for (size_t i = FindSection(section) + 1; i < Lines.size(); ++i) {
        const std::string_view line = LineText(Lines[i]);
        if (SectionHeader(line, name))
            break;
        if (KeyLine(line, name, value) && SameText(name, key))
            return std::string(value);
    }
    return defaultValue;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key,
                          int defaultValue) const {
    int value = 0;
    return TryStrToInt(ReadString(section, key, std::string()), value) ? value : defaultValue;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    // Anything here that the parser would read differently would change the file's structure.
    const std::string_view trimmedName = Trim(section);
    // The checks run before the store is touched, so a throw leaves it as it was. A name " a "
    // would be written as "[ a ]" but read as "a", and each write would add another section.
    if (HasLineBreak(section) || section.find(']') != std::string::npos ||
        trimmedName.size() != section.size())
        throw Exception("Invalid INI section name '" + section + "'");
    if (key.empty() || HasLineBreak(key) || key.find('=') != std::string::npos ||
        Trim(key).size() != key.size() || key.front() == '[' || IsCommentStart(key.front()))
        throw Exception("Invalid INI key '" + key + "'");
    if (HasLineBreak(value))
        throw Exception("Invalid INI value for '" + key + "': it holds a line break");

    const size_t header = FindSection(section);
    if (header == Lines.size()) {
        Lines.push_back(AddLine("[" + section + "]"));
        Lines.push_back(AddLine(key + "=" + value));
        Changed = true;
        return;
    }
    // A new key goes after the section's last key, ahead of the blank or comment lines that
    // usually separate it from the next section.
    size_t insertAt = header + 1;
    std::string_view name, old;
    for (size_t i = header + 1; i < Lines.size(); ++i) {
        const std::string_view line = LineText(Lines[i]);
        if (SectionHeader(line, name))
            break;
        if (!KeyLine(line, name, old))
            continue;
        if (SameText(name, key)) {
            // An equal value leaves Changed alone, so UpToDate can stay true.
            if (old == value)
                return;
            // Only the value changes; the key's spelling and the blanks around stay.
            const size_t begin = static_cast<size_t>(old.data() - line.data());
            // Built as a separate string before AddLine, as line and old point into the store.
            // Writing 12 over "Key = 5 " gives begin 6 and "Key = 12 ".
            const std::string replaced = std::string(line.substr(0, begin)) + value +
                                         std::string(line.substr(begin + old.size()));
            Lines[i] = AddLine(replaced);
            Changed = true;
            return;
        }
        // With the header at 4, keys at 5 and 6 and a blank line at 7, insertAt ends as 7; in a
        // section without keys it stays just below the header.
        insertAt = i + 1;
    }
    Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(insertAt), AddLine(key + "=" + value));
    Changed = true;
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::UpdateFile() const {
    const std::string text = Text(IniLineEnd());
    try {
        TAtomicFile file(FileName_, "Cannot create file");
        std::fwrite(text.data(), 1, text.size(), file.Stream());
        file.Commit("Cannot write file");
    } catch (const EFileError& e) {
        throw Exception(FileErrorMessage(e.Message.c_str(), FileName_, e.SystemError));
    }
}
