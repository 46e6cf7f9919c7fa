#pragma once
// How the native module meets Python: the package's exception types with the program's texts,
// and exchanges run without the GIL while SIGINT cancels them through the session's token.

#include "platform/CancelToken.h"
#include "platform/Exception.h"

#include <memory>
#include <pybind11/pybind11.h>
#include <string>

// Raises the package's exception class `name` (varnik.errors) with the program's text.
[[noreturn]] void Raise(const char* name, const std::string& utf8,
                        pybind11::object line = pybind11::none(),
                        pybind11::object kind = pybind11::none(),
                        pybind11::object reason = pybind11::none());

// A failure of the program's code as the package's exception, `heading` first as the program's
// box has it.
[[noreturn]] void Translate(const Exception& e, const std::string& heading);

// A copy of the failure being handled (call inside its catch), of its own type.
std::unique_ptr<Exception> CopyFailure(const Exception& e);

[[noreturn]] void RaiseInterrupted();

// While it lives, SIGINT cancels `token` instead of reaching Python.
class TInterruptCancels {
public:
    explicit TInterruptCancels(TCancelToken& token);
    ~TInterruptCancels();
    TInterruptCancels(const TInterruptCancels&) = delete;
    TInterruptCancels& operator=(const TInterruptCancels&) = delete;

private:
    struct TSaved;
    std::unique_ptr<TSaved> Saved;
};

// Runs `work` without the GIL and with SIGINT cancelling `token`; a cancel becomes
// KeyboardInterrupt, a failure the package's exception.
template <typename F> void Exchange(TCancelToken& token, const std::string& heading, F&& work) {
    token.Reset();
    bool cancelled = false;
    std::unique_ptr<Exception> failure;
    {
        TInterruptCancels interrupt(token);
        pybind11::gil_scoped_release release;
        try {
            work();
        } catch (const ECancelled&) {
            cancelled = true;
        } catch (const Exception& e) {
            failure = CopyFailure(e);
        }
    }
    if (cancelled || token.Cancelled())
        RaiseInterrupted();
    if (failure)
        Translate(*failure, heading);
}
