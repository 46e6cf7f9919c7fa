#pragma once
// The serial devices present on this machine, for the options dialog.

#include <string>
#include <vector>

// Paths such as /dev/serial/by-id/…, /dev/ttyUSB0 and /dev/ttyACM0, sorted; empty on Windows.
std::vector<std::string> ListSerialDevices();
