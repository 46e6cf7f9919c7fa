// AllocatableBytes on POSIX: the physical memory, and the address-space and data limits less the
// process's present size (/proc/self/statm).

#include "platform/MemoryLimit.h"

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Virtual and data size in bytes, or 0 where /proc does not say.
void PresentSize(uint64_t& virtualBytes, uint64_t& dataBytes) {
    virtualBytes = dataBytes = 0;
    FILE* statm = std::fopen("/proc/self/statm", "re");
    if (!statm)
        return;
    unsigned long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
    if (std::fscanf(statm, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text, &lib,
                    &data) == 6) {
        const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        virtualBytes = size * page;
        dataBytes = data * page;
    }
    std::fclose(statm);
}

uint64_t Left(int resource, uint64_t used) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    const uint64_t cap = static_cast<uint64_t>(limit.rlim_cur);
    return cap > used ? cap - used : 0;
}

} // namespace

uint64_t AllocatableBytes() {
    uint64_t bytes = UINT64_MAX;
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0)
        bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
    uint64_t virtualBytes = 0, dataBytes = 0;
    PresentSize(virtualBytes, dataBytes);
    bytes = std::min(bytes, Left(RLIMIT_AS, virtualBytes));
    bytes = std::min(bytes, Left(RLIMIT_DATA, dataBytes));
    return bytes;
}
