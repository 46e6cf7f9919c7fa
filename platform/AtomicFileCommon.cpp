// What both backends of TAtomicFile share: the temporary file's name, and how a commit fails.

#include "platform/AtomicFile.h"

#include <algorithm>

std::string TemporaryName(const std::string& target) {
#ifdef _WIN32
    const size_t slash = target.find_last_of("/\\");
#else
    const size_t slash = target.rfind('/');
#endif
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // "." + part of the name + "~" + XXXXXX, never longer than the name itself (or 8 bytes):
    // a file system that took the target's name takes this one.
    const size_t length = std::max<size_t>(base.size(), 8);
    size_t keep = std::min(base.size(), length - 8);
    // Cut between characters, not inside a UTF-8 sequence.
    while (keep > 0 && keep < base.size() &&
           (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
        --keep;
    return folder + "." + base.substr(0, keep) + "~XXXXXX";
}

void TAtomicFile::Fail(const std::string& writeError, int error) {
    Discard();
    Committed = true;
    throw EFileError(writeError, error);
}
