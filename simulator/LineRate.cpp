// termios2 reports any rate as a number; <asm/termbits.h> clashes with <termios.h>, so this file
// includes only the former.
#include "simulator/LineRate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

uint32_t LineRate(int masterFd) {
    struct termios2 settings {};
    if (ioctl(masterFd, TCGETS2, &settings) != 0)
        return 0;
    return settings.c_ospeed;
}
