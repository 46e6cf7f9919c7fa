// UserStateFolder on POSIX: the XDG runtime folder (gone at logout, as a line's state should be),
// else the XDG cache folder; a device's identity from stat(2). Relative XDG paths are invalid by
// the XDG rules and are ignored.

#include "platform/StateFolder.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string AbsoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

} // namespace

std::string UserStateFolder() {
    if (std::string runtime = AbsoluteVariable("XDG_RUNTIME_DIR"); !runtime.empty())
        return runtime + "/varnik";
    if (std::string cache = AbsoluteVariable("XDG_CACHE_HOME"); !cache.empty())
        return cache + "/varnik";
    std::string home = AbsoluteVariable("HOME");
    if (home.empty())
        if (const passwd* user = getpwuid(getuid()); user && user->pw_dir && user->pw_dir[0] == '/')
            home = user->pw_dir;
    return home.empty() ? std::string() : home + "/.cache/varnik";
}

std::string DeviceIdentity(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return std::to_string(static_cast<unsigned long long>(info.st_rdev)) + " " +
           std::to_string(static_cast<long long>(info.st_ctim.tv_sec)) + "." +
           std::to_string(static_cast<long long>(info.st_ctim.tv_nsec));
}
