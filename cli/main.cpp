// varnik-cli: the instrument from scripts and the shell.
#include "cli/Commands.h"

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // strerror's reasons in the user's language; numbers never go through the locale here.
    std::setlocale(LC_MESSAGES, "");
    return RunCli(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}
