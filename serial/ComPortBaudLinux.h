#pragma once
// Line rates outside the B… constants, through termios2 and BOTHER. Kept apart because
// <asm/termbits.h> cannot share a translation unit with <termios.h>.

#include <cstdint>

// Sets both directions of `fd` to `rate` bit/s, leaving every other setting as it is.
bool SetCustomBaudRate(int fd, uint32_t rate);
// The output rate `fd` runs at, in bit/s, whatever way it was set; false when it cannot be read.
bool GetBaudRate(int fd, uint32_t& rate);
