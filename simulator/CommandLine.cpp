/*
 * Turns the arguments into a TCommandLine in one pass over a TOptionScanner. An option fills one
 * field, so a repeated one replaces the earlier value, and its value is checked on the spot so
 * that the message can name the option. The one rule that involves two options waits until the
 * pass is over. The help flag does not end the pass, so a bad option after it still throws.
 * Nothing is printed or opened here; the caller acts on the result.
 */
#include "simulator/CommandLine.h"

#include "platform/OptionScanner.h"

#include <charconv>
#include <stdexcept>

namespace {

// Both bounds are inclusive. The whole text must be used up: "12x" parses as 12 but stops at the x
// and is refused. A number too large for int64_t is caught through the error code, and a leading
// plus or blank is not accepted.
int64_t Number(const std::string& option, const std::string& text, int64_t low, int64_t high) {
    int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
        value < low || value > high)
        throw std::invalid_argument(option + " needs a whole number from " + std::to_string(low) +
                                    " to " + std::to_string(high) + ", not '" + text + "'");
    return value;
}

} // namespace

// Nothing ties this text to ParseCommandLine, so a new option or a changed default has to be
// entered here by hand.
std::string UsageText() {
    return "Usage: varnik-sim [OPTION]...\n"
           "Simulates the Varnik instrument on a pseudo-terminal. The first line printed is the\n"
           "path of the pseudo-terminal; it runs until SIGINT or SIGTERM (SIGUSR1 presses the\n"
           "front-panel key, the USR trigger).\n"
           "\n"
           "  --link PATH         place a symbolic link to the pseudo-terminal at PATH (replacing\n"
           "                      an older link, never a file) and remove it on exit\n"
           "  --card FILE         keep the card's recordings in FILE across runs\n"
           "  --demo              start with demo recordings (unless FILE already holds a card)\n"
           "  --no-pacing         send as fast as possible instead of at the line rate\n"
           "  --trace FILE        log every byte in both directions, with time stamps, to FILE\n"
           "\n"
           "Faults, to see how the program copes:\n"
           "  --silent            read commands but answer nothing\n"
           "  --bad-header        start blocks with 'X' instead of '#'\n"
           "  --short-block N     announce N bytes more in a block header than are sent\n"
           "  --drop-trailer      send no trailer byte after a block\n"
           "  --stop-reading      take no input, so that the program's writes stall\n"
           "  --refuse PREFIX     refuse every command that starts with PREFIX ...\n"
           "  --refuse-with LINE  ... with this error line (default -222,\"Data out of range\")\n"
           "  --vanish-after N    vanish (close the pseudo-terminal) after N bytes of the next\n"
           "                      block\n"
           "  --drip MS           send every answer one byte at a time, MS milliseconds apart\n"
           "\n"
           "  --help              show this text\n";
}

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    TCommandLine result;
    TSimulatorOptions& o = result.Options;
    TOptionScanner scan(args);
    while (scan.Next()) {
        const std::string& option = scan.Option();
        // Tests whether a value is there, not whether it has any characters, so an empty one gets
        // through to the check after the chain.
        auto takeValue = [&]() -> std::string {
            if (std::optional<std::string> value = scan.TakeValue())
                return *value;
            throw std::invalid_argument(option + " needs a value");
        };
        auto noValue = [&] {
            if (scan.HasInlineValue())
                throw std::invalid_argument(option + " takes no value");
        };
        // Options with a value come first. The comma expression in front of "--demo" then runs
        // noValue() once for whatever has not matched yet, so a flag placed above it would escape
        // that test, and an option with a value placed below it could not be given one inline. The
        // casts to uint32_t lose nothing, since Number has already bounded the values.
        if (option == "--link")
            o.LinkPath = takeValue();
        else if (option == "--card")
            o.CardFile = takeValue();
        else if (option == "--trace")
            o.TraceFile = takeValue();
        else if (option == "--refuse")
            o.Faults.RefuseCommand = takeValue();
        else if (option == "--refuse-with")
            o.Faults.RefuseWith = takeValue();
        else if (option == "--short-block")
            o.Faults.ShortBlockBy = uint32_t(Number(option, takeValue(), 1, 1000000));
        else if (option == "--drip")
            o.Faults.DripMs = uint32_t(Number(option, takeValue(), 1, 60000));
        else if (option == "--vanish-after")
            o.Faults.VanishAfterBytes = Number(option, takeValue(), 0, INT64_MAX);
        else if (noValue(); option == "--demo")
            o.Demo = true;
        else if (option == "--no-pacing")
            o.Pacing = false;
        else if (option == "--silent")
            o.Faults.Silent = true;
        else if (option == "--bad-header")
            o.Faults.BadHeader = true;
        else if (option == "--drop-trailer")
            o.Faults.DropTrailer = true;
        else if (option == "--stop-reading")
            o.Faults.StopReading = true;
        else if (option == "--help" || option == "-h")
            result.Help = true;
        else
            throw std::invalid_argument("unknown option '" + scan.Arg() + "'");
        // An empty prefix would look like no --refuse at all to the test after the loop. An empty
        // --refuse-with is let through and counts there as not given.
        if (option == "--link" || option == "--card" || option == "--trace" ||
            option == "--refuse") {
            // The last arm stands for --refuse, so an option added to the condition above needs
            // its own arm here, or the wrong field is tested.
            const std::string& given = option == "--link"    ? o.LinkPath
                                       : option == "--card"  ? o.CardFile
                                       : option == "--trace" ? o.TraceFile
                                                             : o.Faults.RefuseCommand;
            if (given.empty())
                throw std::invalid_argument(option + " needs a non-empty value");
        }
    }
    // Tested after the loop so that the two options may come in either order.
    if (!o.Faults.RefuseWith.empty() && o.Faults.RefuseCommand.empty())
        throw std::invalid_argument("--refuse-with needs --refuse");
    return result;
}
