// The serial ports that are present on Windows: the system's serial-port list, which every serial
// driver (built-in, USB adapter, Bluetooth) fills in as its ports come and go.

#include "serial/SerialDevices.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <tuple>
#include <windows.h>

namespace {

// "COM4" before "COM12": the name's letters, then its number.
std::tuple<std::string, unsigned long, std::string> SortKey(const std::string& name) {
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        --digits;
    const std::string number = name.substr(digits);
    return {name.substr(0, digits), number.empty() || number.size() > 9 ? 0 : std::stoul(number),
            name};
}

} // namespace

std::vector<std::string> ListSerialDevices() {
    return ListSerialDevices("HARDWARE\\DEVICEMAP\\SERIALCOMM");
}

std::vector<std::string> ListSerialDevices(const std::string& where) {
    std::vector<std::string> devices;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, where.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return devices;
    for (DWORD index = 0;; ++index) {
        // Each value names one port: its data is the port's name, its name the driver's device.
        char valueName[256];
        DWORD valueNameSize = sizeof valueName;
        char data[256];
        DWORD dataSize = sizeof data - 1;
        DWORD type = 0;
        const LONG result = RegEnumValueA(key, index, valueName, &valueNameSize, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataSize);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        data[dataSize] = '\0'; // registry strings need not end in a zero
        const std::string name(data);
        if (!name.empty() && std::find(devices.begin(), devices.end(), name) == devices.end())
            devices.push_back(name);
    }
    RegCloseKey(key);
    std::sort(devices.begin(), devices.end(),
              [](const std::string& a, const std::string& b) { return SortKey(a) < SortKey(b); });
    return devices;
}
