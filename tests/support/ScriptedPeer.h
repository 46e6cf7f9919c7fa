#pragma once
// A scripted far end of a serial line for exchange tests: a pseudo-terminal master, served from a
// thread of its own, that answers given bytes to given command lines and records all it received.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TScriptedPeer {
public:
    // Opens a pseudo-terminal with a raw slave; throws std::runtime_error on failure.
    TScriptedPeer();
    ~TScriptedPeer();
    TScriptedPeer(const TScriptedPeer&) = delete;
    TScriptedPeer& operator=(const TScriptedPeer&) = delete;

    // The device the port under test opens.
    const std::string& SlavePath() const { return Slave; }

    // When `line` (without its line feed) arrives, `reply` goes back. Replies given for one line
    // are used in turn; the last one is repeated. A line with no reply gets no answer.
    void Answer(const std::string& line, const std::string& reply);
    // Bytes sent at once, unasked.
    void Send(const std::string& bytes);

    // Every complete line received (less its line feed), in order.
    std::vector<std::string> ReceivedLines() const;
    // Every byte received, in order.
    std::string ReceivedBytes() const;
    // Waits until at least `count` bytes have arrived; false after `timeoutMs`.
    bool WaitForBytes(size_t count, int timeoutMs) const;

private:
    void Serve();
    void Write(const std::string& bytes);

    int Master = -1;
    int SlaveKeeper = -1;
    std::string Slave;

    mutable std::mutex Mutex;
    mutable std::condition_variable Arrived;
    std::map<std::string, std::deque<std::string>> Replies;
    std::string Received;
    std::vector<std::string> Lines;
    size_t LineStart = 0;
    bool Stopping = false;
    std::thread Server;
};
