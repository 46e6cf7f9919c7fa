#include "serial/LineMark.h"

#include "platform/StateFolder.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The port's name as one file name: "/dev/ttyUSB0" is "line-_dev_ttyUSB0". Only letters, digits,
// "-" and "." are kept, so that no port name can reach outside the folder.
std::string MarkName(const std::string& portName) {
    std::string name = "line-";
    for (const char c : portName) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.';
        name += plain ? c : '_';
    }
    return name;
}

} // namespace

// In a folder of their own: the cache folder holds the build's caches too.
TLineMark::TLineMark(const std::string& portName)
    : TLineMark(UserStateFolder().empty() ? std::string()
                                          : (fs::path(UserStateFolder()) / "lines").string(),
                portName) {}

TLineMark::TLineMark(const std::string& folder, const std::string& portName)
    : Device(DeviceIdentity(portName)) {
    if (!folder.empty())
        File = (fs::path(folder) / MarkName(portName)).string();
}

bool TLineMark::Present() const {
    if (File.empty())
        return false;
    std::ifstream in(File, std::ios::binary);
    std::string held;
    // A mark of another device of that name (a pseudo-terminal's number used again) is not ours.
    return in && std::getline(in, held) && held == Device;
}

void TLineMark::Set() const {
    if (File.empty())
        return;
    std::error_code error;
    fs::create_directories(fs::path(File).parent_path(), error);
    std::ofstream(File, std::ios::binary | std::ios::trunc) << Device << "\n";
}

void TLineMark::Clear() const {
    if (File.empty())
        return;
    std::error_code error;
    fs::remove(File, error);
}
