#pragma once
// varnik-cli's subcommands, one row each: the name, the help texts the manual page is made from,
// the options and arguments it takes, and the function that runs it. A new subcommand is a new
// row.

#include <cstddef>
#include <string>
#include <vector>

struct TCliCommand;
class TRunContext;

// The options a subcommand may take besides the global ones; one bit each.
enum TOption : unsigned {
    oJson = 1,
    oOutput = 2,
    oAll = 4,
    oYes = 8,
    oFormat = 16,
    oArchive = 32, // the archive's folder and index
    oDb = 64,
    oName = 128, // sync's own
    oErase = 256,
    oWatch = 512,
    oInstrument = 1024, // the archive's search
    oFrom = 2048,
    oTo = 4096,
    oText = 8192,
    oInput = 16384, // measure's own; it shares --from and --to
    oHigh = 32768,
    oLow = 65536,
};

struct TSubcommand {
    const char* Name;
    const char* Synopsis;    // after "varnik-cli "
    const char* Summary;     // one line for the list of subcommands
    const char* Details;     // the subcommand's own help, after its synopsis
    unsigned Options;        // which of its own options it takes
    size_t MinArgs, MaxArgs; // arguments after the name
    // Checks what the counts above cannot (the second word, options that exclude each other);
    // throws EUsage. May be null.
    void (*Check)(const TCliCommand& c, const TSubcommand& s);
    // Runs the subcommand; the exit code. Null for help, which the command line answers itself.
    int (*Handler)(TRunContext& run);
};

const std::vector<TSubcommand>& Subcommands();
const TSubcommand* FindSubcommand(const std::string& name);
