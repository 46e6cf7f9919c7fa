#pragma once
// A cancel asked for on one thread and seen by work running on another: the progress window's
// button, Ctrl+C or an unplug ends a transfer, a file being opened or a wait on the line the same
// way. The work checks the token between pieces and inside every wait, and throws ECancelled.

#include <atomic>

// Not an Exception: a cancel is what the operator asked for, never a failure to report.
class ECancelled {};

class TCancelToken {
public:
    void Cancel() noexcept { Flag.store(true, std::memory_order_relaxed); }
    void Reset() noexcept { Flag.store(false, std::memory_order_relaxed); }
    bool Cancelled() const noexcept { return Flag.load(std::memory_order_relaxed); }
    void ThrowIfCancelled() const {
        if (Cancelled())
            throw ECancelled();
    }

private:
    std::atomic<bool> Flag{false};
};
