// varnik-cli: the instrument from scripts and the shell.
#include "cli/Commands.h"

#include "platform/StandardDescriptors.h"

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before anything is opened: a closed stdout or stderr must not become the port.
    if (!EnsureStandardDescriptors()) {
        std::fputs("varnik-cli: cannot open /dev/null for a closed standard descriptor\n", stderr);
        return 1;
    }
    // strerror's reasons in the user's language; numbers never go through the locale here.
    std::setlocale(LC_MESSAGES, "");
    return RunCli(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}
