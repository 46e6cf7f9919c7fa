/*
 * The constructor lets the C library turn a name pattern into a unique folder, whose path serves
 * File() and Names() until the destructor deletes the tree. Write() and Read() are static and take
 * whole paths.
 */
#pragma once
// A fresh folder for one test's files, removed with everything in it afterwards.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <stdlib.h>
#endif

class TTempFolder {
public:
    TTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnik-XXXXXX").string();
#ifdef _WIN32
        // This only fills in the name (the size counts the terminating zero), so the folder is
        // made separately; mkdtemp does both.
        _mktemp_s(pattern.data(), pattern.size() + 1);
        std::filesystem::create_directory(pattern);
#else
        mkdtemp(pattern.data());
#endif
        Path = pattern;
    }
    ~TTempFolder() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::filesystem::remove_all(Path, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    std::string File(const std::string& name) const {
        return (Path / name).string();
    }

    // Names of everything in the folder, to catch a temporary file left behind.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Path))
            names.push_back(entry.path().filename().string());
        return names;
    }

    static void Write(const std::string& file, const std::string& bytes) {
        // Binary mode keeps "\r\n" and zero bytes as given. The unnamed stream closes at the end
        // of the statement.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static std::string Read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path Path;
};
