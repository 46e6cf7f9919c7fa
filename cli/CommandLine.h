#pragma once
// The command line: global options, the subcommand and its arguments, and the help texts that
// the manual page is made from.

#include <optional>
#include <string>
#include <vector>

struct TCliCommand {
    std::string Name;              // the subcommand; empty when none was given
    std::vector<std::string> Args; // its arguments
    std::optional<std::string> Port, Ini, Output, AllFolder, Format;
    std::optional<int> Baud;
    // The archive: its folder and index, the instrument's name, --watch's interval (checked by
    // sync), and the archive's search.
    std::optional<std::string> Archive, Db, InstrumentName, Watch, Instrument, From, To, Text;
    // measure: the digital input and the analog levels.
    std::optional<std::string> Input, High, Low;
    bool EraseAfterVerify = false;
    bool Quiet = false, Json = false, Yes = false;
    bool Help = false, Version = false, ListPorts = false;
};

// Throws EUsage for an unknown subcommand or option, an option the subcommand does not take, a
// missing value or the wrong number of arguments.
TCliCommand ParseCommandLine(const std::vector<std::string>& args);

// The program's help, and one subcommand's (EUsage for an unknown name).
std::string MainHelp();
std::string CommandHelp(const std::string& name);
std::string VersionText();
