#pragma once
// The simulator's end of the line: a pseudo-terminal master (non-blocking), a slave descriptor of
// its own that keeps the line up while the program closes and reopens it, an event descriptor
// that wakes the serving thread, and the symbolic link to the slave when one is asked for.

#include <chrono>
#include <string>

class TPtyEndpoint {
public:
    TPtyEndpoint() = default;
    ~TPtyEndpoint() { Close(); }
    TPtyEndpoint(const TPtyEndpoint&) = delete;
    TPtyEndpoint& operator=(const TPtyEndpoint&) = delete;

    // Opens all three descriptors; throws std::runtime_error with the system's reason.
    void Open();
    // Places a symbolic link to the slave at `path`, replacing a stale link of an earlier run but
    // nothing else; throws std::runtime_error.
    void PlaceLink(const std::string& path);
    // Removes the link, unless a newer run has put its own there since.
    void RemoveLink();

    // Holds the slave's output off (or lets it go again), as CTS held off would; false when the
    // line refuses.
    bool HoldOutput(bool hold);
    // Waits until the program has taken what was sent (the slave's queue stays empty for
    // `quiet`), at most `limit`.
    void AwaitTaken(std::chrono::milliseconds limit, std::chrono::milliseconds quiet);

    // Wakes the serving thread's poll, and takes the wake-up once it has.
    void Wake();
    void TakeWake();

    // Closes the master and the slave: to the program, the device has vanished. The link goes too,
    // since a dangling one could come to name another pseudo-terminal that reuses the number.
    void CloseLine();
    // Closes everything.
    void Close();

    int Master = -1;
    int Slave = -1;
    int WakeFd = -1;
    std::string SlavePath;

private:
    std::string LinkPath;
    bool LinkPlaced = false;
};
