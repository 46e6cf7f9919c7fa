#include "IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/Conversions.h"
#include "platform/Cp1250.h"
#include "platform/Exception.h"
#include "platform/FileRead.h"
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

std::string FileErrorMessage(const char *what, const std::string &fileName, int error) {
    return Utf8ToCp1250(std::string(what) + " \"" + fileName + "\". ") + SystemErrorText(error);
}

} // namespace

TIniFile::TIniFile(std::string fileName) : FileName_(std::move(fileName)) {
    std::string text;
    switch (ReadRegularFile(FileName_, MaxFileSize, text, ProblemError_)) {
    case TFileRead::Read:
        SetText(text);
        break;
    case TFileRead::Missing:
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

TIniFile::TEntry TIniFile::ParseEntry(std::string_view line) {
    TEntry entry;
    entry.Line = line;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return entry;
    const std::string_view key = Trim(line.substr(0, equals));
    if (key.empty() || IsCommentStart(key.front()))
        return entry;
    const std::string_view value = Trim(line.substr(equals + 1));
    entry.KeyBegin = static_cast<uint32_t>(key.data() - line.data());
    entry.KeyLength = static_cast<uint32_t>(key.size());
    // An empty value sits where a written one would go: after the blanks that follow the '='.
    entry.ValueBegin =
        static_cast<uint32_t>(value.empty() ? line.size() : value.data() - line.data());
    entry.ValueLength = static_cast<uint32_t>(value.size());
    return entry;
}

void TIniFile::SetText(std::string_view text) {
    Sections.clear();
    TSection preamble;
    preamble.Preamble = true;
    Sections.push_back(std::move(preamble));
    constexpr std::string_view Bom = "\xEF\xBB\xBF";
    ByteOrderMark = text.substr(0, Bom.size()) == Bom;
    if (ByteOrderMark)
        text.remove_prefix(Bom.size());

    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Every CR at the end goes, so that what is written reads back the same.
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        const std::string_view trimmed = Trim(line);
        const size_t close = trimmed.find(']');
        if (!trimmed.empty() && trimmed.front() == '[' && close != std::string_view::npos) {
            TSection section;
            section.Name = Trim(trimmed.substr(1, close - 1));
            section.Header = line;
            Sections.push_back(std::move(section));
            continue;
        }
        Sections.back().Entries.push_back(ParseEntry(line));
    }
    if (Sections.front().Entries.empty())
        Sections.erase(Sections.begin());
}

std::string TIniFile::Text() const {
    std::string text = ByteOrderMark ? "\xEF\xBB\xBF" : "";
    for (const TSection &section : Sections) {
        if (!section.Preamble)
            text += (section.Header.empty() ? "[" + section.Name + "]" : section.Header) + "\n";
        for (const TEntry &entry : section.Entries) {
            text += entry.Line;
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
    return const_cast<TIniFile *>(this)->FindSection(name);
}

std::string TIniFile::ReadString(const std::string &section, const std::string &key,
                                 const std::string &defaultValue) const {
    if (const TSection *s = FindSection(section))
        for (const TEntry &entry : s->Entries)
            if (entry.IsKey() && SameText(entry.Key(), key))
                return std::string(entry.Value());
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
        s = &Sections.back();
    }
    // A new key goes after the section's last key, ahead of the blank or comment lines that
    // usually separate it from the next section.
    auto insertAt = s->Entries.begin();
    for (auto it = s->Entries.begin(); it != s->Entries.end(); ++it) {
        if (!it->IsKey())
            continue;
        if (SameText(it->Key(), key)) {
            // Only the value changes; the key's spelling and the blanks around stay.
            const std::string line = it->Line.substr(0, it->ValueBegin) + value +
                                     it->Line.substr(it->ValueBegin + it->ValueLength);
            *it = ParseEntry(line);
            return;
        }
        insertAt = it + 1;
    }
    s->Entries.insert(insertAt, ParseEntry(key + "=" + value));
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
        throw Exception(FileErrorMessage(e.Message.c_str(), FileName_, e.SystemError));
    }
}
