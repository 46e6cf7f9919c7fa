#pragma once
// The serial devices present on this machine, for the options dialog and varnik-cli --list-ports.

#include <string>
#include <vector>

// On Linux, paths such as /dev/serial/by-id/…, /dev/ttyS0, /dev/ttyUSB0 and /dev/ttyACM0, sorted;
// a ttyS port only where the kernel found a UART behind it. On Windows, the COM ports in the
// system's serial-port list (COM1, COM4, COM12, …), in the order of their numbers.
std::vector<std::string> ListSerialDevices();
// The same, looked for under `where` instead: a device folder in place of /dev on Linux, a key
// under HKEY_LOCAL_MACHINE in place of HARDWARE\DEVICEMAP\SERIALCOMM on Windows.
std::vector<std::string> ListSerialDevices(const std::string& where);
#ifndef _WIN32
// Linux: with `ttyClass` in place of /sys/class/tty, where each ttyS port's "type" says whether a
// UART is behind it (0: none, a placeholder the kernel keeps for one that may be configured).
std::vector<std::string> ListSerialDevices(const std::string& where, const std::string& ttyClass);
#endif
