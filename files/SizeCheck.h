#pragma once
// Sizes that come from outside (a file's sample count, its length) checked against what the
// machine can give, before anything is reserved: a file too large to open says so with the figures
// instead of failing somewhere in an allocation.

#include <cstdint>

// Throws Exception "Soubor je příliš velký: N vzorků, X GB" (and what the machine has on the next
// line) when `samples` samples would not fit in memory.
void CheckSamplesFit(uint64_t samples);
// The same message, for an allocation that failed all the same.
[[noreturn]] void SamplesTooLarge(uint64_t samples);
