#pragma once
// The port settings that the program and varnik-cli share: the device name and the rate, their
// defaults and their keys in the program's INI file.

#include <string>

class TIniFile;

constexpr const char* PortSection = "Port";
constexpr const char* PortNameKey = "Name";
constexpr const char* BaudrateKey = "Baudrate";
constexpr const char* DefaultPortName = "COM1";
constexpr int DefaultBaudRate = 460800;

struct TPortSettings {
    std::string Name = DefaultPortName;
    int BaudRate = DefaultBaudRate;
};

// What the file holds, each setting defaulting where it is missing or unreadable.
TPortSettings ReadPortSettings(const TIniFile& ini);
void WritePortSettings(TIniFile& ini, const TPortSettings& settings);
