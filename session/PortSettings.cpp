/*
 * Moves the port's name and rate between the INI file and TPortSettings, reading and writing under
 * the same section and keys.
 */
#include "session/PortSettings.h"

#include "platform/IniFile.h"

TPortSettings ReadPortSettings(const TIniFile& ini) {
    return {ini.ReadString(PortSection, PortNameKey, DefaultPortName),
            ini.ReadInteger(PortSection, BaudrateKey, DefaultBaudRate)};
}

void WritePortSettings(TIniFile& ini, const TPortSettings& settings) {
    ini.WriteString(PortSection, PortNameKey, settings.Name);
    ini.WriteInteger(PortSection, BaudrateKey, settings.BaudRate);
}
