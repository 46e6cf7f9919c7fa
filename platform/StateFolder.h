#pragma once
// Where the program keeps small state that belongs to this login and not to any settings: the
// user's runtime folder, or the cache folder when there is none. The OS's part is
// StateFolderPosix.cpp and StateFolderWin32.cpp.

#include <string>

// $XDG_RUNTIME_DIR/varnik, else $XDG_CACHE_HOME/varnik (~/.cache/varnik) on POSIX; the local
// application-data folder's Varnik on Windows. Empty when the system names no such folder. The
// folder may not exist yet.
std::string UserStateFolder();

// What tells this device from another that later takes the same name (a new pseudo-terminal, a
// USB adapter plugged in again): its number and when its node was made, as text; empty when the
// system does not tell.
std::string DeviceIdentity(const std::string& path);
