#pragma once
// The serial devices present on this machine, for the options dialog.

#include <string>
#include <vector>

// On Linux, paths such as /dev/serial/by-id/…, /dev/ttyUSB0 and /dev/ttyACM0, sorted. On Windows,
// the COM ports in the system's serial-port list (COM1, COM4, COM12, …), in the order of their
// numbers.
std::vector<std::string> ListSerialDevices();
// The same, looked for under `where` instead: a device folder in place of /dev on Linux, a key
// under HKEY_LOCAL_MACHINE in place of HARDWARE\DEVICEMAP\SERIALCOMM on Windows.
std::vector<std::string> ListSerialDevices(const std::string& where);
