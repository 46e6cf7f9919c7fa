/*
 * Assembles JSON by string concatenation, with the text values going through JsonString for
 * quoting and escaping. JsonError embeds JsonWrittenFiles, which embeds JsonWrittenFile, so those
 * two return no final line feed; JsonStringArray and JsonError produce a whole document and end it
 * with one.
 */
#include "cli/JsonOutput.h"

#include "cli/Values.h"

std::string JsonStringArray(const std::vector<std::string>& utf8) {
    std::string out = "[";
    for (size_t i = 0; i < utf8.size(); ++i)
        out += (i ? "," : "") + JsonString(utf8[i]);
    return out + "]\n";
}

std::string JsonWrittenFile(const TWrittenFile& file) {
    std::string out = "{";
    if (file.Index >= 0)
        out += "\"Index\":" + std::to_string(file.Index) + ",";
    return out + "\"File\":" + JsonString(file.File) + ",\"Format\":" + JsonString(file.Format) +
           ",\"Samples\":" + std::to_string(file.Samples) + "}";
}

std::string JsonWrittenFiles(const std::vector<TWrittenFile>& files) {
    std::string out = "[";
    for (size_t i = 0; i < files.size(); ++i)
        out += (i ? ",\n " : "\n ") + JsonWrittenFile(files[i]);
    return out + (files.empty() ? "]" : "\n]");
}

std::string JsonError(int exitCode, const char* kind, const std::string& utf8Message,
                      const std::vector<TWrittenFile>& written) {
    std::string message = utf8Message;
    // Line ends at the tail are dropped, so "failed\r\n" becomes "failed"; those inside the
    // message stay and are escaped by JsonString.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    std::string out = "{\"Error\":{\"Exit\":" + std::to_string(exitCode) +
                      ",\"Kind\":" + JsonString(kind) + ",\"Message\":" + JsonString(message) + "}";
    if (!written.empty())
        out += ",\"Written\":" + JsonWrittenFiles(written);
    return out + "}\n";
}
