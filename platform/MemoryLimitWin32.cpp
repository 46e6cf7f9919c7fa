// AllocatableBytes on Windows: the physical memory and the address space left to the process.

#include "platform/MemoryLimit.h"

#include <algorithm>
#include <windows.h>

uint64_t AllocatableBytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return UINT64_MAX;
    return std::min<uint64_t>(status.ullTotalPhys, status.ullAvailVirtual);
}
