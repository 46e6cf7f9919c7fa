#pragma once
// The Linux tty driver's output queue as the port's Write sees it: how many bytes it still holds
// unsent (TIOCOUTQ), and dropping them (tcflush). A pseudo-terminal always reports none and hands
// every byte to its other end at once, so tests put a line that does not drain in its place.

struct TOutputQueue {
    // The unsent byte count of `fd`; -1 when the driver cannot tell.
    int (*Pending)(int fd);
    void (*Discard)(int fd);
};

// The driver's own.
TOutputQueue DriverOutputQueue();
// Makes every port use `queue`; returns the one in force before.
TOutputQueue SetOutputQueue(TOutputQueue queue);
