// varnik-sim: the instrument on a pseudo-terminal, until SIGINT or SIGTERM.
#include "simulator/CommandLine.h"
#include "simulator/Simulator.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <pthread.h>

int main(int argc, char** argv) {
    TCommandLine command;
    try {
        command = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "varnik-sim: %s\nTry 'varnik-sim --help'.\n", e.what());
        // Exit status 2 means a bad command line, 1 a failed start.
        return 2;
    }
    if (command.Help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }

    // Blocked before the serving thread starts, so that only sigtimedwait below takes them.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        sigaddset(&signals, s);
    // Threads inherit the mask of their creator, hence the order.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    TSimulator simulator(command.Options);
    try {
        simulator.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varnik-sim: %s\n", e.what());
        return 1;
    }
    std::printf("%s\n", simulator.SlavePath().c_str());
    // Standard output is buffered when piped, and a reader needs the path while the simulator is
    // still running.
    std::fflush(stdout);

    int status = 0;
    while (true) {
        const timespec tick{0, 100 * 1000 * 1000};
        // Returns -1 when the tick runs out, which matches no signal and falls through to the
        // check below, so a vanished device is noticed within about 100 ms.
        const int s = sigtimedwait(&signals, nullptr, &tick);
        if (s == SIGINT || s == SIGTERM || s == SIGHUP)
            break;
        if (s == SIGUSR1) {
            // Held only to the end of this block: the serving thread needs the same mutex, and
            // Stop joins that thread.
            auto lock = simulator.Lock();
            simulator.Instrument().UserTrigger();
        }
        if (simulator.Vanished()) {
            std::fprintf(stderr, "varnik-sim: the instrument vanished, as asked\n");
            break;
        }
    }
    // Both ways out of the loop come here, so the card is saved and the link removed before exit.
    simulator.Stop();
    return status;
}
