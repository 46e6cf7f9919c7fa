// varnik-cli: the instrument from scripts and the shell.
#include "cli/Commands.h"

#include "platform/AtomicFile.h"
#include "platform/StandardDescriptors.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

TCancelToken Cancel;
volatile std::sig_atomic_t Caught = 0;

// The first interrupt cancels the exchange or file under way, which unwinds and leaves no half
// file; a second one ends the program at once, removing the temporaries the unwinding would have.
extern "C" void OnInterrupt(int signal) {
    if (Caught != 0) {
        RemoveTemporariesNow();
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    Caught = signal;
    Cancel.Cancel();
}

} // namespace

int main(int argc, char** argv) {
    // Before anything is opened: a closed stdout or stderr must not become the port.
    if (!EnsureStandardDescriptors()) {
        std::fputs("varnik-cli: cannot open /dev/null for a closed standard descriptor\n", stderr);
        return 1;
    }
    // strerror's reasons in the user's language; numbers never go through the locale here.
    std::setlocale(LC_MESSAGES, "");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, OnInterrupt);
    const int status =
        RunCli(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr, Cancel);
    if (Caught != 0) {
        // The caller sees the program ended by the signal, as it would be without the handler.
        std::fflush(nullptr);
        std::signal(Caught, SIG_DFL);
        std::raise(Caught);
    }
    return status;
}
