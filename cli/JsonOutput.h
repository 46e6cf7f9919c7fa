#pragma once
// The JSON that --json prints besides the catalog and the settings (Values.h): lists of texts,
// the files a download wrote, and the object an error ends the run with. docs/cli-json.md has
// each subcommand's schema.

#include <cstdint>
#include <string>
#include <vector>

// ["a","b"] from UTF-8 texts, with a line feed.
std::string JsonStringArray(const std::vector<std::string>& utf8);

// One file a download or a conversion wrote.
struct TWrittenFile {
    int64_t Index = -1; // the recording's position in the catalog; -1 for a conversion
    std::string File;   // UTF-8
    std::string Format; // csv, excel, xlsx, vcd or rec
    uint64_t Samples = 0;
};
std::string JsonWrittenFile(const TWrittenFile& file);
std::string JsonWrittenFiles(const std::vector<TWrittenFile>& files);

// {"Error":{"Exit":1,"Kind":"failed","Message":"…"}} with the files written before the failure,
// when there are any, as "Written".
std::string JsonError(int exitCode, const char* kind, const std::string& utf8Message,
                      const std::vector<TWrittenFile>& written);
