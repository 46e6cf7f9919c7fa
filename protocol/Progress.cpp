#include "protocol/Progress.h"

namespace {
// "Půběh", the label every exchange shows under its caption.
constexpr const char* ProgressText = "P\xF9"
                                     "b\xECh";
} // namespace

TProgressGuard::TProgressGuard(IProgress& progress, const std::string& caption, int maximum)
    : Progress(progress) {
    Progress.Start(caption, ProgressText, maximum);
}
