#include "cli/CommandLine.h"

#include "cli/Values.h"
#include "session/Texts.h"

#include "platform/Conversions.h"
#include "platform/OptionScanner.h"

#include <algorithm>
#include <array>

namespace {

enum TOption : unsigned { oJson = 1, oOutput = 2, oAll = 4, oYes = 8, oFormat = 16 };

struct TSubcommand {
    const char* Name;
    const char* Synopsis;    // after "varnik-cli "
    const char* Summary;     // one line for the list of subcommands
    const char* Details;     // the subcommand's own help, after its synopsis
    unsigned Options;        // which of its own options it takes
    size_t MinArgs, MaxArgs; // arguments after the name
};

const std::array<TSubcommand, 14> Subcommands = {{
    {"catalog", "catalog [--json]", "list the recordings on the card",
     "Prints the catalog of the recordings on the card: the columns Index, Records, Trigger,\n"
     "Timer, Ext Rising, Ext Falling, Alarm L, Alarm H and Alarm T, tab-separated under a header\n"
     "line, as the catalog window shows them.\n"
     "\n"
     "  --json        print a JSON array of objects with typed fields instead\n",
     oJson, 0, 0},
    {"download", "download N [--format F] [-o FILE|-] | download --all FOLDER [--format F]",
     "save recordings as CSV or in another format",
     "Downloads the recording at position N (0-based, as catalog shows it) and writes it as the\n"
     "program's CSV export does, byte for byte. Without -o, or with -o -, it goes to standard\n"
     "output. A file is written beside its target and replaces it only once complete, so a\n"
     "failed download leaves no half file and an existing file whole. An empty recording gives\n"
     "an empty file.\n"
     "\n"
     "  -o, --output FILE  write to FILE (- for standard output)\n"
     "  --all FOLDER       download every recording into FOLDER (created when missing), each\n"
     "                     named after its position and first time stamp, such as\n"
     "                     003_2008-12-31_23-59-58.07.csv (003.csv when empty)\n"
     "  --format F         the file's format (csv when not given):\n"
     "                       csv    the program's CSV\n"
     "                       excel  CSV for Excel: UTF-8, semicolons, decimal commas, a header\n"
     "                       xlsx   an Excel workbook, further sheets past 1,048,576 rows\n"
     "                       vcd    a Value Change Dump of DI0 to DI7 and AIN for logic viewers\n"
     "                       rec    the recording file (.vrec): the samples as received, where\n"
     "                              they came from and a SHA-256 of it all\n"
     "                     Formats other than csv need -o FILE; with --all the names end in\n"
     "                     the format's extension.\n",
     oOutput | oAll | oFormat, 0, 1},
    {"convert", "convert IN OUT [--format F]",
     "convert a recording file or the program's CSV into another format",
     "Opens IN, a recording file (.vrec) or the program's CSV, as the program's \"Otevřít\"\n"
     "does, refusing a damaged file or a line that is not the program's, and writes OUT as\n"
     "\"Uložit jako\" does, byte for byte. The format is OUT's extension (.csv is the program's\n"
     "CSV) unless --format names it (csv, excel, xlsx, vcd or rec, as for download).\n",
     oFormat, 2, 2},
    {"verify", "verify FILE", "check that a recording file is whole and unchanged",
     "Checks a recording file (.vrec): its layout, its length and its SHA-256. Prints what the\n"
     "file holds and exits with 0 when it is intact; says what is wrong and exits with 1 when\n"
     "not. For the program's CSV, which holds no checksum, it checks every line.\n",
     0, 1, 1},
    {"config", "config get [--json] | config set KEY=VALUE...",
     "read or change the trigger settings",
     "config get prints the eight trigger settings as KEY=VALUE lines, which config set takes\n"
     "back, or with --json as one JSON object. config set reads the settings, changes those\n"
     "given and writes all eight back, in the order the configuration window does. Every value\n"
     "is checked before anything is sent.\n"
     "\n"
     "Keys (any case) and their values:\n"
     "  TriggerSource  sources joined by commas: IMM, TIM, EXT, ALRL, ALRH, BUS, USR (empty:\n"
     "                 none)\n"
     "  Count          number of measurements, a whole number\n"
     "  Timer          timer interval in seconds, with a decimal point\n"
     "  ExtRising      digital inputs whose rising edge triggers: 0 to 255, or #B and eight\n"
     "                 binary digits, DI0.7 first\n"
     "  ExtFalling     the same for falling edges\n"
     "  AlarmLow       lower alarm limit in volts\n"
     "  AlarmHigh      upper alarm limit in volts\n"
     "  AlarmTInt      minimum alarm interval in seconds\n"
     "\n"
     "  --json         (config get) print JSON\n",
     oJson, 1, 64},
    {"clock", "clock get | clock set \"YYYY-MM-DD HH:MM:SS[.mmm]\" | clock sync",
     "read, set or synchronise the instrument's clock",
     "clock get prints the instrument's date and time as the clock window shows them.\n"
     "clock set sets them to the given local date and time (the date from 2000-01-01 to\n"
     "2100-12-31); clock sync sets them to this computer's clock, milliseconds included. Both\n"
     "send the time first, then the date.\n",
     0, 1, 3},
    {"errors", "errors", "list the instrument's error queue",
     "Reads the instrument's error queue, at most eight entries, and prints each entry as the\n"
     "instrument sent it. The entries read are gone from the instrument.\n",
     0, 0, 0},
    {"bank", "bank save N | bank recall N", "store or recall the settings in bank 0 to 3",
     "Stores the instrument's current settings in bank N (0 to 3), or recalls them from it.\n", 0,
     2, 2},
    {"start", "start", "start acquisition (:INIT)", "Starts acquisition.\n", 0, 0, 0},
    {"abort", "abort", "abort acquisition (:ABOR)", "Aborts acquisition.\n", 0, 0, 0},
    {"erase", "erase --yes", "erase the memory card",
     "Erases every recording on the instrument's memory card. It refuses to run without\n"
     "--yes.\n"
     "\n"
     "  --yes         really erase\n",
     oYes, 0, 0},
    {"send", "send LINE", "send a command line, reading no answer",
     "Sends LINE and a line feed to the instrument, as the terminal window does. It waits\n"
     "until the line has been quiet for a moment and discards whatever the instrument\n"
     "answered; use query to see an answer.\n",
     0, 1, 1},
    {"query", "query LINE", "send a command line and print the answer",
     "Sends LINE and a line feed to the instrument and prints the line it answers.\n", 0, 1, 1},
    {"help", "help [SUBCOMMAND]", "show the help of the program or of a subcommand",
     "Shows the help of the program, or of SUBCOMMAND.\n", 0, 0, 1},
}};

const TSubcommand* FindSubcommand(const std::string& name) {
    for (const TSubcommand& s : Subcommands)
        if (name == s.Name)
            return &s;
    return nullptr;
}

const char* const GlobalOptions =
    "Options for every subcommand:\n"
    "  --port NAME   the serial port: COM1 to COM9 or a device path such as /dev/ttyUSB0\n"
    "  --baud RATE   the line speed in bit/s\n"
    "  --ini FILE    take the port and speed from FILE instead of varnik.ini; a FILE that\n"
    "                cannot be read ends the run (exit status 1)\n"
    "  -q, --quiet   show no progress bar\n"
    "  -h, --help    show the help and exit\n";

const char* const ExitStatus = "Exit status:\n"
                               "  0  success\n"
                               "  1  the instrument, the port or a file failed\n"
                               "  2  the command line was wrong; nothing was sent\n";

int ParseBaud(const std::string& text) {
    int baud = 0;
    if (!TryStrToInt(text, baud) || baud <= 0)
        throw EUsage("--baud needs a positive whole number, not '" + text + "'");
    return baud;
}

} // namespace

TCliCommand ParseCommandLine(const std::vector<std::string>& args) {
    TCliCommand c;
    unsigned given = 0;
    std::vector<std::string> words;
    bool optionsEnded = false;
    TOptionScanner scan(args);
    while (scan.Next()) {
        const std::string& arg = scan.Arg();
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
        } else if (option == "-o" || option == "--output") {
            c.Output = takeValue();
            given |= oOutput;
        } else if (option == "--format") {
            c.Format = takeValue();
            given |= oFormat;
        } else if (option == "--all") {
            c.AllFolder = takeValue();
            given |= oAll;
        } else if (noValue(); option == "--json") {
            c.Json = true;
            given |= oJson;
        } else if (option == "--yes") {
            c.Yes = true;
            given |= oYes;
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
        if (given)
            throw EUsage("that option needs a subcommand");
        return c;
    }
    c.Name = words.front();
    c.Args.assign(words.begin() + 1, words.end());
    const TSubcommand* s = FindSubcommand(c.Name);
    if (!s)
        throw EUsage("unknown subcommand '" + c.Name + "'");
    if (c.Help || c.Version || c.ListPorts)
        return c;
    if (const unsigned foreign = given & ~s->Options)
        throw EUsage(std::string("option ") +
                     (foreign & oJson     ? "--json"
                      : foreign & oOutput ? "-o"
                      : foreign & oAll    ? "--all"
                      : foreign & oFormat ? "--format"
                                          : "--yes") +
                     " does not go with '" + c.Name + "'");
    const bool allFolder = c.AllFolder.has_value();
    if (c.Name == "download" && allFolder && c.Output)
        throw EUsage("download takes either -o or --all");
    const size_t minArgs = c.Name == "download" && !allFolder ? 1 : s->MinArgs;
    const size_t maxArgs = c.Name == "download" && allFolder ? 0 : s->MaxArgs;
    if (c.Args.size() < minArgs || c.Args.size() > maxArgs)
        throw EUsage(std::string(c.Args.size() < minArgs ? "too few" : "too many") +
                     " arguments for '" + c.Name + "'; usage: varnik-cli " + s->Synopsis);
    // The second word of the subcommands that have one.
    auto verb = [&](std::initializer_list<const char*> verbs, size_t minRest, size_t maxRest) {
        const std::string& v = c.Args.front();
        if (std::none_of(verbs.begin(), verbs.end(), [&](const char* w) { return v == w; }))
            throw EUsage("unknown '" + c.Name + "' action '" + v + "'; usage: varnik-cli " +
                         s->Synopsis);
        const size_t rest = c.Args.size() - 1;
        if (rest < minRest || rest > maxRest)
            throw EUsage(std::string(rest < minRest ? "too few" : "too many") + " arguments for '" +
                         c.Name + " " + v + "'; usage: varnik-cli " + s->Synopsis);
    };
    if (c.Name == "config") {
        verb({"get", "set"}, 0, 64);
        if (c.Args[0] == "get" && c.Args.size() > 1)
            throw EUsage("config get takes no arguments");
        if (c.Args[0] == "set" && c.Json)
            throw EUsage("option --json does not go with 'config set'");
    } else if (c.Name == "clock") {
        verb({"get", "set", "sync"}, 0, 2);
        const size_t rest = c.Args.size() - 1;
        if ((c.Args[0] == "set") != (rest > 0))
            throw EUsage(c.Args[0] == "set" ? "clock set needs \"YYYY-MM-DD HH:MM:SS[.mmm]\""
                                            : "clock " + c.Args[0] + " takes no arguments");
    } else if (c.Name == "bank") {
        verb({"save", "recall"}, 1, 1);
    }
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
    for (const TSubcommand& s : Subcommands) {
        std::string line = std::string("  ") + s.Name;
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
    for (const TSubcommand& s : Subcommands)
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
