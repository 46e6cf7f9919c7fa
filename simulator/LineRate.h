#pragma once
// The line rate a pseudo-terminal's slave was set to, read on its master.

#include <cstdint>

// Bits per second; 0 when it cannot be read.
uint32_t LineRate(int masterFd);
