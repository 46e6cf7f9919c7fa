// Choosing the INI file's place.

#include "app/IniLocation.h"

#include <QFileInfo>

// Builds both candidate paths, lets the folder's writability alone choose where to write, then
// reads from there too unless that file is missing and the other one exists.
TIniLocation LocateIni(const QString& executable, const QString& configFolder,
                       bool executableFolderWritable) {
    const QFileInfo program(executable);
    // completeBaseName() drops just the last suffix: varnik-1.2.exe gives varnik-1.2.ini.
    const QString beside =
        program.absolutePath() + QLatin1Char('/') + program.completeBaseName() + ".ini";
    const QString configured = configFolder + QLatin1String("/varnik.ini");
    TIniLocation location;
    location.InConfigFolder = !executableFolderWritable;
    location.Write = location.InConfigFolder ? configured : beside;
    const QString other = location.InConfigFolder ? beside : configured;
    location.Read =
        QFileInfo::exists(location.Write) || !QFileInfo::exists(other) ? location.Write : other;
    return location;
}
