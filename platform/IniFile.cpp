/*
 * Parses INI text into an ordered list of sections and entries, looks keys up in it, edits it and
 * turns it back into text. The constructor reads the whole file and hands it to SetText; Text
 * walks the same list in order, so comments and blank lines come back where they stood. Lookups go
 * through FindSection and take the first match. Changes stay in memory until UpdateFile writes out
 * what Text returns.
 */
#include "IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/Conversions.h"
#include "platform/Cp1250.h"
#include "platform/Exception.h"
#include "platform/SystemError.h"

#include <cerrno>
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

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds only A to Z, so accented letters in a name must match byte for byte.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool IsCommentStart(char c) {
    return c == ';' || c == '#';
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// The file name is converted from UTF-8 together with the text before it; SystemErrorText is
// already Windows-1250 and is appended afterwards so that it is not converted twice.
std::string FileErrorMessage(const char *what, const std::string &fileName, int error) {
    return Utf8ToCp1250(std::string(what) + " \"" + fileName + "\". ") + SystemErrorText(error);
}

} // namespace

TIniFile::TIniFile(std::string fileName) : FileName_(std::move(fileName)) {
    FILE *file = std::fopen(FileName_.c_str(), "rb");
    if (!file) {
        // A missing file is an ordinary empty store; any other reason for the failed open marks
        // the file as unreadable.
        Unreadable_ = errno != ENOENT;
        return;
    }
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    // fread returns 0 both at the end and on an error, and ferror can only be asked while the
    // stream is open.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    // A partly read text is dropped rather than parsed, so the store stays empty.
    if (failed) {
        Unreadable_ = true;
        return;
    }
    SetText(text);
}

void TIniFile::SetText(std::string_view text) {
    Sections.clear();
    TSection preamble;
    preamble.Preamble = true;
    // With the preamble in place first, Sections.back() is valid even for lines ahead of the first
    // header.
    Sections.push_back(std::move(preamble));

    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line feed is still taken, and a final line feed does not produce
        // an extra empty line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Every CR at the end goes, so that what is written reads back the same.
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        const std::string_view trimmed = Trim(line);
        // The first ']' ends the name: in "[Ab] x" it is at 3, so the name is the 2 characters
        // from position 1, "Ab". Header keeps the whole line, tail included.
        const size_t close = trimmed.find(']');
        if (!trimmed.empty() && trimmed.front() == '[' && close != std::string_view::npos) {
            TSection section;
            section.Name = Trim(trimmed.substr(1, close - 1));
            section.Header = line;
            Sections.push_back(std::move(section));
            continue;
        }
        TEntry entry;
        // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c". A line such as
        // "=x" has no key and is kept whole in Line.
        const size_t equals = line.find('=');
        const std::string_view key =
            equals == std::string_view::npos ? std::string_view() : Trim(line.substr(0, equals));
        if (!key.empty() && !IsCommentStart(key.front())) {
            // Blanks around the key are lost but those in the value stay: "a = 1" is written back
            // as "a= 1".
            entry.Key = key;
            entry.Value = line.substr(equals + 1);
        } else {
            entry.Line = line;
        }
        Sections.back().Entries.push_back(std::move(entry));
    }
    if (Sections.front().Entries.empty())
        Sections.erase(Sections.begin());
}

std::string TIniFile::Text() const {
    std::string text;
    for (const TSection &section : Sections) {
        // Only a section added by WriteString has no Header, so its line is built from the name.
        if (!section.Preamble)
            text += (section.Header.empty() ? "[" + section.Name + "]" : section.Header) + "\n";
        for (const TEntry &entry : section.Entries) {
            if (entry.Key.empty())
                text += entry.Line;
            else
                text += entry.Key + "=" + entry.Value;
            text += '\n';
        }
    }
    return text;
}

TIniFile::TSection *TIniFile::FindSection(const std::string &name) {
    for (TSection &section : Sections)
        if (!section.Preamble && SameText(section.Name, name))
            return &section;
    return nullptr;
}

const TIniFile::TSection *TIniFile::FindSection(const std::string &name) const {
    // The cast is only there to share one search; the other overload changes nothing, and the
    // result is const again.
    return const_cast<TIniFile *>(this)->FindSection(name);
}

std::string TIniFile::ReadString(const std::string &section, const std::string &key,
                                 const std::string &defaultValue) const {
    if (const TSection *s = FindSection(section))
        for (const TEntry &entry : s->Entries)
            if (!entry.Key.empty() && SameText(entry.Key, key))
                return entry.Value;
    return defaultValue;
}

int TIniFile::ReadInteger(const std::string &section, const std::string &key,
                          int defaultValue) const {
    int value = 0;
    return TryStrToInt(ReadString(section, key, std::string()), value) ? value : defaultValue;
}

void TIniFile::WriteString(const std::string &section, const std::string &key,
                           const std::string &value) {
    // Anything here that the parser would read differently would change the file's structure.
    const std::string_view trimmedName = Trim(section);
    // All the checks come before the first change, so a rejected call leaves the store as it was.
    if (HasLineBreak(section) || section.find(']') != std::string::npos ||
        trimmedName.size() != section.size())
        throw Exception("Invalid INI section name '" + section + "'");
    if (key.empty() || HasLineBreak(key) || key.find('=') != std::string::npos ||
        Trim(key).size() != key.size() || key.front() == '[' || IsCommentStart(key.front()))
        throw Exception("Invalid INI key '" + key + "'");
    if (HasLineBreak(value))
        throw Exception("Invalid INI value for '" + key + "': it holds a line break");

    TSection *s = FindSection(section);
    if (!s) {
        TSection added;
        added.Name = section;
        Sections.push_back(std::move(added));
        // Taken after push_back, which may move the sections and would leave an earlier pointer
        // dangling.
        s = &Sections.back();
    }
    // A new key goes after the section's last key, ahead of the blank or comment lines that
    // usually separate it from the next section.
    auto insertAt = s->Entries.begin();
    // For the entries "a", "b" and a blank line, insertAt ends at index 2, ahead of the blank. In
    // a section without keys it stays at the beginning.
    for (auto it = s->Entries.begin(); it != s->Entries.end(); ++it) {
        if (it->Key.empty())
            continue;
        if (SameText(it->Key, key)) {
            // The key keeps the spelling it already had; only the value changes.
            it->Value = value;
            return;
        }
        insertAt = it + 1;
    }
    TEntry entry;
    entry.Key = key;
    entry.Value = value;
    s->Entries.insert(insertAt, std::move(entry));
}

void TIniFile::WriteInteger(const std::string &section, const std::string &key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::UpdateFile() const {
    const std::string text = Text();
    try {
        TAtomicFile file(FileName_, "Cannot create file");
        std::fwrite(text.data(), 1, text.size(), file.Stream());
        file.Commit("Cannot write file");
    } catch (const EFileError &e) {
        // Callers get a plain Exception whose message joins the failed step, the file name and the
        // system's reason.
        throw Exception(FileErrorMessage(e.Message.c_str(), FileName_, e.SystemError));
    }
}
