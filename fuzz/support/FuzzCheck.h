#pragma once
// Property checks for the fuzz targets: a failed check prints what failed and aborts, which
// libFuzzer reports as a crash and keeps the input.

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void FuzzFail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "\n==fuzz== property violated: %s (%s:%d)\n", what, file, line);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? static_cast<void>(0) : FuzzFail(#condition, __FILE__, __LINE__))

// For an exception that the code under test must not throw for this input.
[[noreturn]] inline void FuzzUnexpected(const char* what, const char* file, int line) {
    std::fprintf(stderr, "\n==fuzz== unexpected exception: \"%s\"\n", what);
    FuzzFail("an exception this input must not cause", file, line);
}
#define FUZZ_UNEXPECTED(e) FuzzUnexpected((e).what(), __FILE__, __LINE__)
