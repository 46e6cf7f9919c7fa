/*
 * Turns the argument list into a TCliCommand and builds the help and version texts. Scanning
 * stores option values and flags and gathers the other words; the first word then picks a row of
 * the subcommand table, which decides the options and the number of arguments accepted before the
 * row's own check runs. A wrong command line leaves as an EUsage exception. A request for help,
 * the version or the port list skips the tests of options and arguments against the row. The help
 * functions print from the same rows.
 */
#include "cli/CommandLine.h"

#include "cli/CommandTable.h"
#include "cli/Values.h"
#include "session/Texts.h"

#include "platform/Conversions.h"
#include "platform/OptionScanner.h"

#include <algorithm>
#include <array>

namespace {

// The subcommands' own options: which bit each is, and where its value or flag goes.
struct TOptionSpec {
    const char* Long;
    const char* Short; // null when none
    // The parser ORs this into its mask of given options and tests it against a subcommand's
    // Options, so two options sharing a bit could not be told apart there.
    TOption Bit;
    std::optional<std::string> TCliCommand::*Value; // null for a flag
    bool TCliCommand::*Flag;                        // null for an option with a value
};

// Each row sets exactly one of Value and Flag, and the parser dereferences Flag whenever Value is
// null. The array size must match the rows: a larger number would leave a row whose null Long
// FindOption compares with a string.
const std::array<TOptionSpec, 17> OwnOptions = {{
    {"--json", nullptr, oJson, nullptr, &TCliCommand::Json},
    {"--output", "-o", oOutput, &TCliCommand::Output, nullptr},
    {"--all", nullptr, oAll, &TCliCommand::AllFolder, nullptr},
    {"--format", nullptr, oFormat, &TCliCommand::Format, nullptr},
    {"--yes", nullptr, oYes, nullptr, &TCliCommand::Yes},
    {"--archive", nullptr, oArchive, &TCliCommand::Archive, nullptr},
    {"--db", nullptr, oDb, &TCliCommand::Db, nullptr},
    {"--name", nullptr, oName, &TCliCommand::InstrumentName, nullptr},
    {"--erase-after-verify", nullptr, oErase, nullptr, &TCliCommand::EraseAfterVerify},
    {"--watch", nullptr, oWatch, &TCliCommand::Watch, nullptr},
    {"--instrument", nullptr, oInstrument, &TCliCommand::Instrument, nullptr},
    {"--from", nullptr, oFrom, &TCliCommand::From, nullptr},
    {"--to", nullptr, oTo, &TCliCommand::To, nullptr},
    {"--text", nullptr, oText, &TCliCommand::Text, nullptr},
    {"--input", nullptr, oInput, &TCliCommand::Input, nullptr},
    {"--high", nullptr, oHigh, &TCliCommand::High, nullptr},
    {"--low", nullptr, oLow, &TCliCommand::Low, nullptr},
}};

// Null means only that the option is not in OwnOptions; the parser still tries the global flags,
// such as -q, before it calls an option unknown.
const TOptionSpec* FindOption(const std::string& option) {
    for (const TOptionSpec& o : OwnOptions)
        if (option == o.Long || (o.Short && option == o.Short))
            return &o;
    return nullptr;
}

// How an option is named in a message: its short name where it has one.
std::string OptionName(unsigned bits) {
    // With several bits set, the first matching row wins: for oOutput and oAll together the result
    // is "-o", because --output stands before --all.
    for (const TOptionSpec& o : OwnOptions)
        if (bits & o.Bit)
            return o.Short ? o.Short : o.Long;
    return "";
}

// --json is listed here although it is parsed through OwnOptions; that holds as long as every row
// of the subcommand table accepts oJson.
const char* const GlobalOptions =
    "Options for every subcommand:\n"
    "  --port NAME   the serial port: COM1 to COM9 or a device path such as /dev/ttyUSB0\n"
    "  --baud RATE   the line speed in bit/s\n"
    "  --ini FILE    take the port and speed from FILE instead of varnik.ini; a FILE that\n"
    "                cannot be read ends the run (exit status 1)\n"
    "  --json        print the result, or the failure, as JSON on standard output, in the\n"
    "                schema docs/cli-json.md gives for the subcommand; exit statuses stay\n"
    "  -q, --quiet   show no progress bar\n"
    "  -h, --help    show the help and exit\n";

const char* const ExitStatus = "Exit status:\n"
                               "  0  success\n"
                               "  1  the instrument, the port or a file failed\n"
                               "  2  the command line was wrong; nothing was sent\n"
                               "  3  verify: the file is the program's CSV, which carries no\n"
                               "     checksum\n";

int ParseBaud(const std::string& text) {
    int baud = 0;
    // Zero and negative numbers convert without error, so they need the second test.
    if (!TryStrToInt(text, baud) || baud <= 0)
        throw EUsage("--baud needs a positive whole number, not '" + text + "'");
    return baud;
}

} // namespace

TCliCommand ParseCommandLine(const std::vector<std::string>& args) {
    TCliCommand c;
    // Collects the bits of OwnOptions only. --port, --baud, --ini, -q and the help flags leave no
    // bit, so they are never refused as foreign to a subcommand.
    unsigned given = 0;
    std::vector<std::string> words;
    bool optionsEnded = false;
    TOptionScanner scan(args);
    while (scan.Next()) {
        const std::string& arg = scan.Arg();
        // A lone "-" is a word, not an option. After "--" everything is a word, so "send -- --x"
        // passes "--x" to send as its argument.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::string& option = scan.Option();
        auto takeValue = [&]() -> std::string {
            if (std::optional<std::string> value = scan.TakeValue())
                return *value;
            throw EUsage("option " + option + " needs a value");
        };
        auto noValue = [&] {
            if (scan.HasInlineValue())
                throw EUsage("option " + option + " takes no value");
        };
        if (option == "--port") {
            c.Port = takeValue();
            if (c.Port->empty())
                throw EUsage("--port needs a name");
        } else if (option == "--baud") {
            c.Baud = ParseBaud(takeValue());
        } else if (option == "--ini") {
            c.Ini = takeValue();
        } else if (const TOptionSpec* own = FindOption(option); own && own->Value) {
            // A repeated option overwrites the earlier value, so the last one given counts.
            c.*(own->Value) = takeValue();
            given |= own->Bit;
        } else if (noValue(); own) {
            // Reached only when the row has no Value, so Flag is set. The noValue call in the
            // condition also covers the flags tested below: --quiet=1 is refused just as --json=1
            // is.
            c.*(own->Flag) = true;
            given |= own->Bit;
        } else if (option == "-q" || option == "--quiet") {
            c.Quiet = true;
        } else if (option == "-h" || option == "--help") {
            c.Help = true;
        } else if (option == "--version") {
            c.Version = true;
        } else if (option == "--list-ports") {
            c.ListPorts = true;
        } else {
            throw EUsage("unknown option '" + arg + "'");
        }
    }
    if (words.empty()) {
        // --json alone may stand without a subcommand, for instance beside --list-ports; the other
        // bits mean nothing without one.
        if (given & ~oJson)
            throw EUsage("that option needs a subcommand");
        return c;
    }
    // Options are already taken out, so their place does not matter: "--port COM1 download 0 -o
    // a.csv" gives the name "download" and the single argument "0".
    c.Name = words.front();
    c.Args.assign(words.begin() + 1, words.end());
    const TSubcommand* s = FindSubcommand(c.Name);
    if (!s)
        throw EUsage("unknown subcommand '" + c.Name + "'");
    // Returning before the tests below lets "download --help" work without its argument. An
    // unknown subcommand has already been refused.
    if (c.Help || c.Version || c.ListPorts)
        return c;
    if (const unsigned foreign = given & ~s->Options)
        throw EUsage("option " + OptionName(foreign) + " does not go with '" + c.Name + "'");
    // This must come before Check: CheckVerb reads the first argument without testing that there
    // is one, and relies on MinArgs for it.
    if (c.Args.size() < s->MinArgs || c.Args.size() > s->MaxArgs)
        throw EUsage(std::string(c.Args.size() < s->MinArgs ? "too few" : "too many") +
                     " arguments for '" + c.Name + "'; usage: varnik-cli " + s->Synopsis);
    if (s->Check)
        s->Check(c, *s);
    return c;
}

std::string MainHelp() {
    std::string text =
        "Usage: varnik-cli [OPTION]... SUBCOMMAND [ARGUMENT]...\n"
        "The Varnik recording instrument from scripts and the shell: the catalog, downloads as\n"
        "CSV, the trigger settings, the clock, the error queue, the settings banks, acquisition\n"
        "and the card, over the serial port that the Varnik program uses.\n"
        "\n"
        "Subcommands:\n";
    for (const TSubcommand& s : Subcommands()) {
        std::string line = std::string("  ") + s.Name;
        // Pads the name to column 12, where the summaries line up. A name of ten letters or more
        // would pass that column, and size() + 1 still keeps one space after it.
        line.resize(std::max<size_t>(line.size() + 1, 12), ' ');
        text += line + s.Summary + "\n";
    }
    text += "\n";
    text += GlobalOptions;
    text += "      --list-ports  list the serial devices present and exit\n"
            "      --version     show the version and exit\n"
            "\n"
            "Without --port or --baud, the port and speed are the Varnik program's: section Port,\n"
            "keys Name and Baudrate of varnik.ini beside this program, or of\n"
            "~/.config/Varnik/varnik.ini ($XDG_CONFIG_HOME/Varnik) when this program's folder\n"
            "cannot be written (COM1 and 460800 when neither holds them).\n"
            "\n"
            "On a terminal, catalog and download show a progress bar on standard error with the\n"
            "percentage, the bytes per second and the time left. Errors go to standard error with\n"
            "the texts of the Varnik program's messages.\n"
            "\n"
            "'varnik-cli SUBCOMMAND --help' shows the help of one subcommand:\n\n";
    // The "help" row is left out here, but its summary still appears in the list above.
    for (const TSubcommand& s : Subcommands())
        if (std::string(s.Name) != "help")
            text += std::string("varnik-cli ") + s.Synopsis + "\n\n" + s.Details + "\n";
    text += ExitStatus;
    text += "\n"
            "Examples:\n"
            "  varnik-cli --port /dev/ttyUSB0 catalog\n"
            "\n"
            "  varnik-cli download 0 -o first.csv\n"
            "\n"
            "  varnik-cli config set Timer=0.5 TriggerSource=IMM,TIM\n";
    return text;
}

std::string CommandHelp(const std::string& name) {
    const TSubcommand* s = FindSubcommand(name);
    if (!s)
        throw EUsage("unknown subcommand '" + name + "'");
    return std::string("Usage: varnik-cli [OPTION]... ") + s->Synopsis + "\n" + s->Details + "\n" +
           GlobalOptions + "\n" + ExitStatus;
}

std::string VersionText() {
    return std::string("varnik-cli ") + ProgramVersion + "\n";
}
