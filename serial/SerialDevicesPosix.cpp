// The serial devices that are present: stable by-id links, built-in UARTs, then USB and ACM
// adapters.

#include "serial/SerialDevices.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool IsBuiltInPortName(const std::string& name) {
    return name.size() > 4 && name.rfind("ttyS", 0) == 0 &&
           std::all_of(name.begin() + 4, name.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The kernel keeps ttyS0 to ttyS31 whether or not a UART is there; only those whose port type
// is known can be opened. Without the class folder (no sysfs) every one is listed.
bool UartPresent(const fs::path& ttyClass, const std::string& name) {
    std::error_code ec;
    if (!fs::is_directory(ttyClass, ec))
        return true;
    std::ifstream typeFile(ttyClass / name / "type");
    int type = 0;
    return typeFile >> type && type != 0;
}

} // namespace

std::vector<std::string> ListSerialDevices() {
    return ListSerialDevices("/dev", "/sys/class/tty");
}

std::vector<std::string> ListSerialDevices(const std::string& devDir) {
    return ListSerialDevices(devDir, (fs::path(devDir) / "no-tty-class").string());
}

std::vector<std::string> ListSerialDevices(const std::string& devDir, const std::string& ttyClass) {
    std::vector<std::string> devices;
    std::error_code ec;
    // A by-id link whose adapter has gone is left behind for a moment; list only live ones.
    for (fs::directory_iterator it(fs::path(devDir) / "serial" / "by-id", ec), end;
         !ec && it != end; it.increment(ec))
        if (fs::exists(it->path(), ec))
            devices.push_back(it->path().string());
    for (fs::directory_iterator it(devDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0 ||
            (IsBuiltInPortName(name) && UartPresent(ttyClass, name)))
            devices.push_back(it->path().string());
    }
    std::sort(devices.begin(), devices.end());
    return devices;
}
