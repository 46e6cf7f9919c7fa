// Choosing the INI file's place.

#include "platform/IniLocation.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool Exists(const fs::path& path) {
    std::error_code error;
    // A place that cannot be examined counts as holding no file, since the error is dropped
    // instead of thrown.
    return fs::exists(path, error);
}

} // namespace

TIniLocation LocateIni(const std::string& executable, const std::string& configFolder,
                       bool executableFolderWritable) {
    std::error_code error;
    fs::path program = fs::absolute(fs::path(executable), error);
    if (error)
        program = fs::path(executable);
    // stem() drops only the last extension: "/opt/tool.v2.exe" gives "/opt/tool.v2.ini".
    const fs::path beside = program.parent_path() / (program.stem().string() + ".ini");
    const fs::path configured = fs::path(configFolder) / "varnik.ini";
    TIniLocation location;
    location.InConfigFolder = !executableFolderWritable;
    const fs::path& write = location.InConfigFolder ? configured : beside;
    const fs::path& other = location.InConfigFolder ? beside : configured;
    location.Write = write.string();
    // With a file in both places, or in neither, Read is the same as Write.
    location.Read = Exists(write) || !Exists(other) ? write.string() : other.string();
    return location;
}

TIniLocation LocateProgramIni(const std::string& executable) {
    const std::string folder = fs::path(executable).parent_path().string();
    // A bare program name has no parent folder, and "." then stands for the current one.
    return LocateIni(executable, UserConfigFolder(), FolderWritable(folder.empty() ? "." : folder));
}
