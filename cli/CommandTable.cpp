/*
 * Holds one row for each subcommand, with its help texts, accepted options, argument limits,
 * optional check and the function that runs it. ParseCommandLine finds the row by name, applies
 * the option mask and the limits, and then calls the check for what those cannot express, such as
 * actions, options that exclude each other and options tied to one action. The checks only read
 * the parsed command and throw EUsage, so they run before any work starts. Because the help is
 * printed from the same rows, a change to a limit or an option must be matched in the row's texts.
 */
#include "cli/CommandTable.h"

#include "cli/ArchiveCommands.h"
#include "cli/CommandLine.h"
#include "cli/FileCommands.h"
#include "cli/InstrumentCommands.h"
#include "cli/MeasureCommand.h"
#include "cli/RunContext.h"
#include "cli/Values.h"

#include "platform/Conversions.h"

#include <algorithm>
#include <initializer_list>

namespace {

// The second word of the subcommands that have one, and how many words may follow it.
void CheckVerb(const TCliCommand& c, const TSubcommand& s, std::initializer_list<const char*> verbs,
               size_t minRest, size_t maxRest) {
    // Needs at least one argument, since front() on an empty vector is undefined. The config,
    // clock and bank rows ensure it with a MinArgs of 1 or 2; CheckArchive tests for it itself.
    const std::string& v = c.Args.front();
    if (std::none_of(verbs.begin(), verbs.end(), [&](const char* w) { return v == w; }))
        throw EUsage("unknown '" + c.Name + "' action '" + v + "'; usage: varnik-cli " +
                     s.Synopsis);
    // minRest and maxRest leave out the action itself, unlike the limits in the table: "bank save
    // 2" has two arguments there but a rest of one here.
    const size_t rest = c.Args.size() - 1;
    if (rest < minRest || rest > maxRest)
        throw EUsage(std::string(rest < minRest ? "too few" : "too many") + " arguments for '" +
                     c.Name + " " + v + "'; usage: varnik-cli " + s.Synopsis);
}

// The row's limits of 0 to 1 have to admit both forms of download, so this check narrows them.
// With --all the folder is the option's value and no argument may remain; without it exactly one
// position is needed. A bare "download" passes the parser's count and is refused here.
void CheckDownload(const TCliCommand& c, const TSubcommand& s) {
    const bool allFolder = c.AllFolder.has_value();
    // Tested before the count, so that giving both options is reported as the conflict it is and
    // not as a wrong number of arguments.
    if (allFolder && c.Output)
        throw EUsage("download takes either -o or --all");
    const size_t minArgs = allFolder ? 0 : 1;
    // With --all the limit drops to 0, so "download 3 --all recordings" ends as too many arguments
    // instead of silently ignoring the 3.
    const size_t maxArgs = allFolder ? 0 : s.MaxArgs;
    if (c.Args.size() < minArgs || c.Args.size() > maxArgs)
        throw EUsage(std::string(c.Args.size() < minArgs ? "too few" : "too many") +
                     " arguments for '" + c.Name + "'; usage: varnik-cli " + s.Synopsis);
}

void CheckConfig(const TCliCommand& c, const TSubcommand& s) {
    // The row's limit of 64 counts the action too, so at most 63 KEY=VALUE words can follow "set".
    // The words themselves are not examined here.
    CheckVerb(c, s, {"get", "set"}, 0, 64);
    // Args still holds the action, so a size above 1 means that something follows "get", as in
    // "config get Timer".
    if (c.Args[0] == "get" && c.Args.size() > 1)
        throw EUsage("config get takes no arguments");
}

void CheckClock(const TCliCommand& c, const TSubcommand& s) {
    // Up to two words may follow, so that the date and the time can be given either as one quoted
    // argument or as two separate ones. An unknown action is refused here, before the test below
    // builds its message from it.
    CheckVerb(c, s, {"get", "set", "sync"}, 0, 2);
    const size_t rest = c.Args.size() - 1;
    // Throws when exactly one side is true: "clock set" alone gives true against false, and "clock
    // get x" gives false against true. "clock set 2026-05-01 12:00:00" has a rest of 2, both sides
    // are true, and it passes. Whether the words form a valid date is not tested here.
    if ((c.Args[0] == "set") != (rest > 0))
        throw EUsage(c.Args[0] == "set" ? "clock set needs \"YYYY-MM-DD HH:MM:SS[.mmm]\""
                                        : "clock " + c.Args[0] + " takes no arguments");
}

void CheckBank(const TCliCommand& c, const TSubcommand& s) {
    // The row already demands exactly two arguments, so what this adds is the test of the action.
    // The bank number is passed on as text, without a test of its range.
    CheckVerb(c, s, {"save", "recall"}, 1, 1);
}

// The second parameter has no name because nothing of the row is needed, but it must stay for the
// function to fit the table's check field.
void CheckSync(const TCliCommand& c, const TSubcommand&) {
    int seconds = 0;
    // Without --watch the condition stops at the first test, so *c.Watch is read only when it
    // holds a value. The converted number is dropped and the command keeps the text, so whoever
    // uses the interval has to convert it again.
    if (c.Watch && (!TryStrToInt(*c.Watch, seconds) || seconds <= 0))
        throw EUsage("--watch needs a positive whole number of seconds, not '" + *c.Watch + "'");
}

void CheckArchive(const TCliCommand& c, const TSubcommand& s) {
    // A missing action means "list". The tests below use this verb and not Args[0], so "archive
    // --from 2026-05-01" is accepted just as "archive list --from 2026-05-01" is.
    const std::string verb = c.Args.empty() ? "list" : c.Args[0];
    // Skipped for an empty list, because CheckVerb reads the first argument. Only "export" takes a
    // further word, the start of the SHA-256, and it must have exactly one. An unknown action
    // throws here, so the option tests below see only the four known ones.
    if (!c.Args.empty())
        CheckVerb(c, s, {"list", "verify", "export", "log"}, verb == "export" ? 1 : 0,
                  verb == "export" ? 1 : 0);
    if (verb == "export" && !c.Output)
        throw EUsage("archive export needs -o FILE");
    // The row's option mask covers all the actions together, so it lets through options that
    // belong to just one of them. When both -o and --format are given wrongly, the message names
    // -o.
    if (verb != "export" && (c.Output || c.Format))
        throw EUsage(std::string("option ") + (c.Output ? "-o" : "--format") +
                     " goes only with 'archive export'");
    // The search options are tied to "list" in the same way. --archive and --db are not tested
    // here, since they go with every action.
    if (verb != "list" && (c.Instrument || c.From || c.To || c.Text))
        throw EUsage("--instrument, --from, --to and --text go only with 'archive list'");
}

// Rows appear in the help in this order. Each gives the name, synopsis, summary, details, option
// mask, smallest and largest number of arguments, check and run function. The check is null where
// the mask and the limits are enough. The lambdas for convert and verify adapt functions that take
// the command, the output and the cancel object instead of the whole run context. "help" has no
// run function, so it must be handled before anything calls through that field. Details end in a
// line feed, to which the help functions add another for the blank line.
const std::vector<TSubcommand> Table = {{
    {"catalog", "catalog [--json]", "list the recordings on the card",
     "Prints the catalog of the recordings on the card: the columns Index, Records, Trigger,\n"
     "Timer, Ext Rising, Ext Falling, Alarm L, Alarm H and Alarm T, tab-separated under a header\n"
     "line, as the catalog window shows them.\n"
     "\n"
     "  --json        print a JSON array of objects with typed fields instead\n",
     oJson, 0, 0, nullptr, RunCatalog},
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
     "                     and prints each file's path once it is complete\n"
     "  --format F         the file's format (csv when not given):\n"
     "                       csv    the program's CSV\n"
     "                       excel  CSV for Excel: UTF-8, semicolons, decimal commas, a header\n"
     "                       xlsx   an Excel workbook, further sheets past 1,048,576 rows\n"
     "                       vcd    a Value Change Dump of DI0 to DI7 and AIN for logic viewers\n"
     "                       rec    the recording file (.vrec): the samples as received, where\n"
     "                              they came from and a SHA-256 of it all\n"
     "                     Formats other than csv need -o FILE; with --all the names end in\n"
     "                     the format's extension.\n",
     oJson | oOutput | oAll | oFormat, 0, 1, CheckDownload, RunDownload},
    {"convert", "convert IN OUT [--format F]",
     "convert a recording file or the program's CSV into another format",
     "Opens IN, a recording file (.vrec) or the program's CSV, as the program's \"Otevřít\"\n"
     "does, refusing a damaged file or a line that is not the program's, and writes OUT as\n"
     "\"Uložit jako\" does, byte for byte. The format is OUT's extension (.csv is the program's\n"
     "CSV) unless --format names it (csv, excel, xlsx, vcd or rec, as for download).\n",
     oJson | oFormat, 2, 2, nullptr,
     [](TRunContext& run) { return RunConvert(run.Command, run.Out, run.Cancel); }},
    {"verify", "verify FILE", "check that a recording file is whole and unchanged",
     "Checks a recording file (.vrec): its layout, its length and its SHA-256. Prints what the\n"
     "file holds and exits with 0 when it is intact; says what is wrong and exits with 1 when\n"
     "not, and for an empty file or one whose content is not what its extension names. The\n"
     "program's CSV carries no checksum: verify checks every line, says so and exits with 3.\n",
     oJson, 1, 1, nullptr,
     [](TRunContext& run) { return RunVerify(run.Command, run.Out, run.Cancel); }},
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
     oJson, 1, 64, CheckConfig, RunConfig},
    {"clock", "clock get | clock set \"YYYY-MM-DD HH:MM:SS[.mmm]\" | clock sync",
     "read, set or synchronise the instrument's clock",
     "clock get prints the instrument's date and time as the clock window shows them.\n"
     "clock set sets them to the given local date and time (the date from 2000-01-01 to\n"
     "2100-12-31); clock sync sets them to this computer's clock, milliseconds included. Both\n"
     "send the time first, then the date.\n",
     oJson, 1, 3, CheckClock, RunClock},
    {"errors", "errors", "list the instrument's error queue",
     "Reads the instrument's error queue, at most eight entries, and prints each entry as the\n"
     "instrument sent it. The entries read are gone from the instrument.\n",
     oJson, 0, 0, nullptr, RunErrors},
    {"bank", "bank save N | bank recall N", "store or recall the settings in bank 0 to 3",
     "Stores the instrument's current settings in bank N (0 to 3), or recalls them from it.\n",
     oJson, 2, 2, CheckBank, RunBank},
    {"start", "start", "start acquisition (:INIT)", "Starts acquisition.\n", oJson, 0, 0, nullptr,
     RunStart},
    {"abort", "abort", "abort acquisition (:ABOR)", "Aborts acquisition.\n", oJson, 0, 0, nullptr,
     RunAbort},
    {"erase", "erase --yes", "erase the memory card",
     "Erases every recording on the instrument's memory card. It refuses to run without\n"
     "--yes.\n"
     "\n"
     "  --yes         really erase\n",
     oJson | oYes, 0, 0, nullptr, RunErase},
    {"send", "send LINE", "send a command line, reading no answer",
     "Sends LINE and a line feed to the instrument, as the terminal window does. It waits\n"
     "until the line has been quiet for a moment and discards whatever the instrument\n"
     "answered; use query to see an answer.\n",
     oJson, 1, 1, nullptr, RunSend},
    {"query", "query LINE", "send a command line and print the answer",
     "Sends LINE and a line feed to the instrument and prints the line it answers.\n", oJson, 1, 1,
     nullptr, RunQuery},
    {"measure", "measure FILE --from T --to T [--input DIN3] [--high V --low V]",
     "the bench's figures of a recording between two times",
     "Opens FILE, a recording file (.vrec) or the program's CSV, places the chart bench's two\n"
     "cursors on the samples nearest the two times, and prints what the bench shows between\n"
     "them: the samples, the gaps and the length; the analog input's minimum, maximum, mean,\n"
     "RMS and standard deviation, and the time it spent above --high and below --low; and the\n"
     "digital input's rising and falling edges, period (the median of its cycles), frequency,\n"
     "duty and shortest and longest pulse. Needs no instrument.\n"
     "\n"
     "  --from T, --to T  seconds from the first sample (12.5), or the date and time of the\n"
     "                    instrument's clock (\"2026-05-01 12:00:03.25\")\n"
     "  --input DINn      the digital input, DIN0 to DIN7 (DIN0 when not given)\n"
     "  --high V, --low V the analog levels in volts (none when not given)\n",
     oJson | oFrom | oTo | oInput | oHigh | oLow, 1, 1, nullptr, RunMeasure},
    {"sync",
     "sync [--archive FOLDER] [--db URL] [--name NAME] [--erase-after-verify] [--watch SECONDS]",
     "fetch the recordings that the archive does not hold yet",
     "Reads the catalog and downloads only the recordings that the archive does not hold yet,\n"
     "matching each by its catalog entry. Each is written to the archive folder as a recording\n"
     "file named by its SHA-256, read back and checked, and only then entered in the index,\n"
     "in one transaction; the same samples are stored once. A sync that is killed leaves no\n"
     "half entry, and the next one goes on where it stopped. Prints one line per catalog\n"
     "entry (position, samples, held/new/incomplete, SHA-256) and logs each new recording to\n"
     "standard error and to the index.\n"
     "\n"
     "  --archive FOLDER      the archive folder (made when missing); else Folder in section\n"
     "                        Archive of varnik.ini\n"
     "  --db URL              the index: postgresql://USER@HOST/DB for a server that several\n"
     "                        machines share (the password from ~/.pgpass or PGPASSWORD), or\n"
     "                        sqlite:FILE; else Database in section Archive, else\n"
     "                        index.sqlite in the archive folder\n"
     "  --name NAME           the instrument's name in the archive (the port when not given)\n"
     "  --erase-after-verify  erase the card, but only when every recording on its catalog is\n"
     "                        in the archive, complete, and its file checks out; otherwise say\n"
     "                        which are not, leave the card and exit with 1\n"
     "  --watch SECONDS       run until interrupted: wait for the instrument, sync, wait\n"
     "                        SECONDS, and again\n",
     oJson | oArchive | oDb | oName | oErase | oWatch, 0, 0, CheckSync, RunSync},
    {"archive",
     "archive [list] [--instrument NAME] [--from DATE] [--to DATE] [--text TEXT] | "
     "archive verify | archive export SHA256 -o FILE [--format F] | archive log",
     "list, search, check and export the archive",
     "archive list (the default) prints the recordings in the index, newest first, tab-\n"
     "separated under a header line: Instrument, Card, Position, First, Last, Samples,\n"
     "Complete, SHA-256, Downloaded, Port. archive verify re-hashes every file that the index\n"
     "names and reports each one that is missing or damaged (exit status 1 if any). archive\n"
     "export writes the recording whose SHA-256 begins with SHA256 (at least 8 digits) to\n"
     "FILE, in the format of FILE's extension unless --format names one. archive log prints\n"
     "the latest lines of the syncs' log.\n"
     "\n"
     "  --archive FOLDER, --db URL   as for sync\n"
     "  --instrument NAME  only that instrument's recordings\n"
     "  --from DATE        only recordings that end at or after DATE (YYYY-MM-DD[ HH:MM:SS])\n"
     "  --to DATE          only recordings that begin at or before DATE\n"
     "  --text TEXT        only recordings whose name holds TEXT (any case)\n",
     oJson | oArchive | oDb | oInstrument | oFrom | oTo | oText | oOutput | oFormat, 0, 2,
     CheckArchive, RunArchive},
    {"help", "help [SUBCOMMAND]", "show the help of the program or of a subcommand",
     "Shows the help of the program, or of SUBCOMMAND.\n", oJson, 0, 1, nullptr, nullptr},
}};

} // namespace

// The table is built while the program starts, so this and FindSubcommand must not be called from
// initialisers of static objects in other source files, which may run before the table exists.
const std::vector<TSubcommand>& Subcommands() {
    return Table;
}

// The match is exact, including case, so "Catalog" is not found. The pointer leads into the
// constant table and stays valid for the whole run. Null means an unknown name, which
// ParseCommandLine and CommandHelp turn into EUsage.
const TSubcommand* FindSubcommand(const std::string& name) {
    for (const TSubcommand& s : Table)
        if (name == s.Name)
            return &s;
    return nullptr;
}
