#pragma once
// Where the INI file lives: beside the executable, with the executable's name and ".ini", unless
// that folder cannot be written (a system-wide install); then in the user's configuration folder.
// The choice is the same everywhere; finding the executable, the configuration folder and whether
// a folder can be written is the OS's part (IniLocationPosix.cpp, IniLocationWin32.cpp).

#include <string>

struct TIniLocation {
    std::string Write;           // the file written at exit
    std::string Read;            // the file read at start
    bool InConfigFolder = false; // Write is in the configuration folder, which may need creating
};

// `executable` is the program's full path, `configFolder` the user's configuration folder for the
// program. The file is read from where it is written, unless only the other place holds one yet.
TIniLocation LocateIni(const std::string& executable, const std::string& configFolder,
                       bool executableFolderWritable);

// The running program's full path; empty when the system does not tell.
std::string ExecutablePath();
// The program's folder among the user's settings: $XDG_CONFIG_HOME/Varnik (~/.config/Varnik when
// unset) on Linux, the roaming application-data folder's Varnik on Windows; empty when the
// system knows no such folder.
std::string UserConfigFolder();
// Whether a new file could be created in `folder`.
bool FolderWritable(const std::string& folder);

// The line end of INI text on this system: CR LF on Windows, LF elsewhere.
const char* IniLineEnd();

// LocateIni for the program at `executable`, with this system's configuration folder.
TIniLocation LocateProgramIni(const std::string& executable);
