#pragma once
// The serial devices present on this machine, for the options dialog.

#include <string>
#include <vector>

// Paths such as /dev/serial/by-id/…, /dev/ttyUSB0 and /dev/ttyACM0, sorted; empty on Windows.
std::vector<std::string> ListSerialDevices();
// The same, looked for under `devDir` instead of /dev.
std::vector<std::string> ListSerialDevices(const std::string& devDir);
