// The contract suite's line under Wine: the test cannot drive a Linux pseudo-terminal master
// itself, so it asks the native peer program (peer/PortPeer.cpp) to, over a loopback socket whose
// port is in VARNIK_PORT_PEER. Each command is one line; each answer is "OK ..." or "ERR ...".

#ifdef _WIN32
#include "PeerHex.h"
#include "PortPeer.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <winsock2.h>

namespace {

// Keeps one socket to the peer program for the whole process and turns the calls on a TRemotePeer
// into text commands. NEW brings back an id and a device name, and later commands carry that id,
// so several lines can share the socket. Bytes travel as hex, because a raw newline among them
// would end the command early. Answers are matched to commands by order alone, so one Ask must
// finish before the next begins.
class TConnection {
public:
    static TConnection& Get() {
        // The socket is opened on first use. If the constructor throws, the static stays unmade
        // and the next call tries again.
        static TConnection connection;
        return connection;
    }

    // Sends one command and returns the answer after "OK ".
    std::string Ask(const std::string& command) {
        const std::string line = command + "\n";
        if (send(Socket, line.data(), static_cast<int>(line.size()), 0) !=
            static_cast<int>(line.size()))
            throw std::runtime_error("peer: send failed");
        std::string answer;
        for (;;) {
            // TCP keeps no message borders: one recv may bring half an answer or more than one.
            // Whatever follows the newline stays in Pending for the next call.
            const size_t end = Pending.find('\n');
            if (end != std::string::npos) {
                answer = Pending.substr(0, end);
                Pending.erase(0, end + 1);
                break;
            }
            char buffer[65536];
            const int n = recv(Socket, buffer, sizeof buffer, 0);
            // Zero means that the peer closed the connection, a negative value that the call
            // failed.
            if (n <= 0)
                throw std::runtime_error("peer: connection lost");
            Pending.append(buffer, static_cast<size_t>(n));
        }
        // Searching back from position 0 tests for a prefix. The command is cut to 40 characters
        // in the message because a SEND can carry a very long hex string.
        if (answer.rfind("OK", 0) != 0)
            throw std::runtime_error("peer: " + command.substr(0, 40) + ": " + answer);
        // A bare "OK" gives an empty string, while "OK 5 COM10" gives "5 COM10".
        return answer.size() > 3 ? answer.substr(3) : std::string();
    }

private:
    TConnection() {
        const char* port = std::getenv("VARNIK_PORT_PEER");
        if (!port)
            throw std::runtime_error("VARNIK_PORT_PEER is not set: run scripts/wine-tests.sh");
        WSADATA data;
        // Winsock has to be started before any socket call works.
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            throw std::runtime_error("WSAStartup failed");
        Socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (Socket == INVALID_SOCKET ||
            connect(Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot reach the port peer");
    }

    SOCKET Socket = INVALID_SOCKET;
    std::string Pending;
};

class TRemotePeer : public TPortPeer {
public:
    TRemotePeer() {
        std::istringstream answer(TConnection::Get().Ask("NEW"));
        answer >> Id >> Name;
    }
    ~TRemotePeer() override {
        try {
            // A destructor must not throw, so a connection already lost is ignored here.
            TConnection::Get().Ask("FREE " + Id);
        } catch (const std::exception&) {
        }
    }
    std::string DeviceName() const override { return Name; }
    void Send(const std::string& bytes) override {
        TConnection::Get().Ask("SEND " + Id + " " + ToHex(bytes));
    }
    std::string Receive(size_t count, int timeoutMs) override {
        return FromHex(TConnection::Get().Ask("RECV " + Id + " " + std::to_string(count) + " " +
                                              std::to_string(timeoutMs)));
    }
    TLineSettings LineSettings() override {
        std::istringstream answer(TConnection::Get().Ask("SETTINGS " + Id));
        TLineSettings s;
        // The fields are read by position, with the flags as 0 or 1: "460800 8 0 0 0 1 0" is
        // 460800 baud, 8 data bits and RTS/CTS alone.
        answer >> s.BaudRate >> s.DataBits >> s.Parity >> s.OddParity >> s.TwoStopBits >>
            s.RtsCts >> s.XonXoff;
        return s;
    }
    void Vanish() override { TConnection::Get().Ask("VANISH " + Id); }

private:
    std::string Id;
    std::string Name;
};

} // namespace

std::unique_ptr<TPortPeer> MakePortPeer() {
    return std::make_unique<TRemotePeer>();
}

// The peer links COM10 to COM200 only, and Wine links only the serial devices it finds.
std::string MissingDeviceName() {
    return "COM250";
}

bool UnderWine() {
    return true;
}
#endif
