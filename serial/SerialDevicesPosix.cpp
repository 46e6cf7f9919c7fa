// The serial devices that are present: stable by-id links, then USB and ACM adapters.

#include "serial/SerialDevices.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

std::vector<std::string> ListSerialDevices() {
    return ListSerialDevices("/dev");
}

std::vector<std::string> ListSerialDevices(const std::string& devDir) {
    std::vector<std::string> devices;
    namespace fs = std::filesystem;
    std::error_code ec;
    // A by-id link whose adapter has gone is left behind for a moment; list only live ones.
    for (fs::directory_iterator it(fs::path(devDir) / "serial" / "by-id", ec), end;
         !ec && it != end; it.increment(ec))
        if (fs::exists(it->path(), ec))
            devices.push_back(it->path().string());
    for (fs::directory_iterator it(devDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0)
            devices.push_back(it->path().string());
    }
    std::sort(devices.begin(), devices.end());
    return devices;
}
