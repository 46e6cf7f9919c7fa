/*
 * Turns the count of samples written into whole percent, so 50,000 of 200,000 sets position 25; a
 * cancel throws before the bar moves.
 */
#include "files/SaveWatch.h"

TSaveWatch::TSaveWatch(IProgress& progress, const TCancelToken& cancel, size_t total)
    : Guard(progress,
            "Ukl\xE1"
            "d\xE1m soubor",
            100),
      Progress(progress), Cancel(cancel), Total(total) {
    Cancel.ThrowIfCancelled();
}

void TSaveWatch::Look(size_t written) {
    Looked = written;
    Cancel.ThrowIfCancelled();
    // An empty recording would divide by zero here.
    if (Total > 0)
        Progress.SetPosition(
            static_cast<int>(static_cast<double>(written) * 100.0 / static_cast<double>(Total)));
}
