#pragma once
// What every writer looks at while it writes: the cancel token, and the progress window's bar in
// percent of the samples written. A cancel throws ECancelled from At, and the writer's safe file,
// dropped uncommitted, leaves the target as it was.

#include "platform/CancelToken.h"
#include "protocol/Progress.h"

#include <cstddef>

class TSaveWatch {
public:
    TSaveWatch(IProgress& progress, const TCancelToken& cancel, size_t total);
    // Cheap enough for every sample: looks only once per Step.
    void At(size_t written) {
        if (written - Looked >= Step)
            Look(written);
    }
    // Looks now, as before the file is put in place.
    void Look(size_t written);

private:
    static constexpr size_t Step = 1 << 16;
    TProgressGuard Guard;
    IProgress& Progress;
    const TCancelToken& Cancel;
    size_t Total, Looked = 0;
};
