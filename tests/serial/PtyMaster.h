#pragma once
// The far end of a serial line for the port's tests: a pseudo-terminal whose master side the test
// drives. Closing the master is a faithful unplug; not reading it stalls the port's writes.

#include <cstdint>
#include <string>

// The line settings of the slave as the master sees them (tcgetattr and termios2 on the master).
struct TLineSettings {
    uint32_t BaudRate = 0;
    int DataBits = 0;
    bool Parity = false;
    bool OddParity = false;
    bool TwoStopBits = false;
    bool RtsCts = false;
    bool XonXoff = false;
};

class TPtyMaster {
public:
    // Opens a new pseudo-terminal with a raw slave; throws std::runtime_error on failure.
    TPtyMaster();
    ~TPtyMaster();
    TPtyMaster(const TPtyMaster&) = delete;
    TPtyMaster& operator=(const TPtyMaster&) = delete;

    const std::string& SlavePath() const { return Slave; }
    // Writes every byte to the port's side, waiting while the line is full.
    void Send(const std::string& bytes);
    // What the port sent: up to `count` bytes, waiting at most `timeoutMs` in all.
    std::string Receive(size_t count, int timeoutMs);
    TLineSettings LineSettings() const;
    // Closes the master for good: to the port, the device has vanished.
    void Vanish();

private:
    int Master = -1;
    // Held open so that the master does not see a hang-up while the port is closed between tests.
    int SlaveKeeper = -1;
    std::string Slave;
};
