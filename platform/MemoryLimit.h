#pragma once
// How much memory this process can still be given, for a reader that is told a size from outside
// (a file's sample count, its length) and must refuse what cannot fit before reserving anything.

#include <cstdint>

// The least of the machine's physical memory and what the process's limits (ulimit -v, -d)
// leave above what it uses already; UINT64_MAX where nothing is known.
uint64_t AllocatableBytes();
