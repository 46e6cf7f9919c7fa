#pragma once
// Where the INI file lives: beside the executable, with the executable's name and ".ini", unless
// that folder cannot be written (a system-wide install); then in the user's configuration folder.

#include <QString>

struct TIniLocation {
    QString Write;       // the file written at exit
    QString Read;        // the file read at start
    bool InConfigFolder; // Write is in the configuration folder, which may need creating
};

// `executable` is the program's full path, `configFolder` the user's configuration folder for the
// program. The file is read from where it is written, unless only the other place holds one yet.
TIniLocation LocateIni(const QString& executable, const QString& configFolder,
                       bool executableFolderWritable);
