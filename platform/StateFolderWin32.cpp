// UserStateFolder on Windows: the local (not roaming) application-data folder, which the system
// names in LOCALAPPDATA. A COM port tells nothing that would tell it from another of its name.

#include "platform/StateFolder.h"

#include <cstdlib>

std::string UserStateFolder() {
    const char* local = std::getenv("LOCALAPPDATA");
    return local && local[0] ? std::string(local) + "\\Varnik" : std::string();
}

std::string DeviceIdentity(const std::string&) {
    return {};
}
