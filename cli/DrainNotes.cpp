/*
 * Turns the session's drain callbacks into short notes on the error stream. The settling callback
 * announces the wait and starts a timer; the drain callback then reports progress, but no sooner
 * than DrainNoteSeconds after the previous note of either kind.
 */
#include "cli/DrainNotes.h"

#include "session/InstrumentSession.h"

#include <chrono>
#include <memory>
#include <string>

namespace {

// Rounds up to whole seconds: 3001 ms gives "4 s" and 1 ms gives "1 s", so time that remains is
// not shown as zero.
std::string Seconds(std::chrono::milliseconds time) {
    return std::to_string((time.count() + 999) / 1000) + " s";
}

void Note(FILE* err, const std::string& text) {
    std::fputs(("varnik-cli: " + text + "\n").c_str(), err);
    std::fflush(err);
}

} // namespace

void TellOfDrains(TInstrumentSession& session, FILE* err) {
    using Clock = std::chrono::steady_clock;
    // Shared ownership, because both callbacks use this time after the function has returned.
    auto lastNote = std::make_shared<Clock::time_point>();
    session.OnSettling = [err, lastNote](bool settling) {
        if (!settling)
            return;
        *lastNote = Clock::now();
        Note(err, "the instrument is still sending the rest of an earlier answer; waiting for it "
                  "to end");
    };
    session.OnDrain = [err, lastNote](const TDrainProgress& progress) {
        const auto now = Clock::now();
        if (now - *lastNote < std::chrono::seconds(DrainNoteSeconds))
            return;
        *lastNote = now;
        const std::string discarded = "discarded " + std::to_string(progress.Discarded) + " bytes";
        if (progress.Known)
            Note(err,
                 discarded + ", " + std::to_string(progress.Owed) +
                     " more to come of the block that was cut short" +
                     (progress.TimeLeft.count() > 0 ? " (about " + Seconds(progress.TimeLeft) + ")"
                                                    : ""));
        else
            Note(err, discarded + " so far; giving up in " + Seconds(progress.TimeLeft));
    };
}
