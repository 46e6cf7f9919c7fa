// The native side of the port's contract suite under Wine: owns the pseudo-terminal masters, links
// each slave into the Wine prefix as a COM port, and obeys the suite's commands on a loopback
// socket. Runs the given command (the suite under wine) with VARNIK_PORT_PEER set to the socket's
// port, and exits with its status.
//
// Usage: varnik-port-peer DOSDEVICES-DIR COMMAND [ARGS...]
// Commands (one line each; answers "OK ..." or "ERR reason"):
//   NEW -> OK id COMn        SEND id hex -> OK        RECV id count ms -> OK hex
//   SETTINGS id -> OK baud databits parity odd twostop rtscts xonxoff
//   VANISH id -> OK          FREE id -> OK

#include "../PeerHex.h"
#include "../PtyMaster.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct TLine {
    std::unique_ptr<TPtyMaster> Pty;
    int Com = 0;
};

std::string DosDevices;
std::map<int, TLine> Lines;
std::set<int> FreeComs;
int NextId = 1;

std::string LinkPath(int com) {
    return DosDevices + "/com" + std::to_string(com);
}

TLine& Find(int id) {
    auto it = Lines.find(id);
    if (it == Lines.end())
        throw std::runtime_error("no line " + std::to_string(id));
    return it->second;
}

std::string Serve(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    int id = 0;
    in >> command >> id;
    if (command == "NEW") {
        if (FreeComs.empty())
            throw std::runtime_error("out of COM numbers");
        TLine l;
        l.Pty = std::make_unique<TPtyMaster>();
        l.Com = *FreeComs.begin();
        FreeComs.erase(FreeComs.begin());
        unlink(LinkPath(l.Com).c_str());
        if (symlink(l.Pty->SlavePath().c_str(), LinkPath(l.Com).c_str()) != 0)
            throw std::runtime_error("symlink failed");
        const int newId = NextId++;
        const std::string answer = std::to_string(newId) + " COM" + std::to_string(l.Com);
        Lines[newId] = std::move(l);
        return answer;
    }
    TLine& l = Find(id);
    if (command == "SEND") {
        std::string hex;
        in >> hex;
        l.Pty->Send(FromHex(hex));
        return "";
    }
    if (command == "RECV") {
        size_t count = 0;
        int ms = 0;
        in >> count >> ms;
        return ToHex(l.Pty->Receive(count, ms));
    }
    if (command == "SETTINGS") {
        const TLineSettings s = l.Pty->LineSettings();
        std::ostringstream out;
        out << s.BaudRate << ' ' << s.DataBits << ' ' << s.Parity << ' ' << s.OddParity << ' '
            << s.TwoStopBits << ' ' << s.RtsCts << ' ' << s.XonXoff;
        return out.str();
    }
    if (command == "VANISH") {
        l.Pty->Vanish();
        return "";
    }
    if (command == "FREE") {
        unlink(LinkPath(l.Com).c_str());
        FreeComs.insert(l.Com);
        Lines.erase(id);
        return "";
    }
    throw std::runtime_error("unknown command " + command);
}

// Serves one client until it disconnects.
void ServeClient(int client) {
    std::string pending;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0)
            return;
        pending.append(buffer, static_cast<size_t>(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            std::string answer;
            try {
                answer = "OK " + Serve(line) + "\n";
            } catch (const std::exception& e) {
                answer = std::string("ERR ") + e.what() + "\n";
            }
            if (write(client, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size()))
                return;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DOSDEVICES-DIR COMMAND [ARGS...]\n", argv[0]);
        return 2;
    }
    DosDevices = argv[1];
    for (int com = 10; com <= 200; ++com)
        FreeComs.insert(com);
    std::signal(SIGPIPE, SIG_IGN);

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("varnik-port-peer: socket");
        return 2;
    }
    setenv("VARNIK_PORT_PEER", std::to_string(ntohs(address.sin_port)).c_str(), 1);

    const pid_t child = fork();
    if (child < 0) {
        std::perror("varnik-port-peer: fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror("varnik-port-peer: exec");
        _exit(127);
    }
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            for (auto& [id, l] : Lines)
                unlink(LinkPath(l.Com).c_str());
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                ServeClient(client);
                close(client);
            }
        }
    }
}
