// window-probe: what Windows itself does to find a hung window, for the proof under Wine. Finds
// the visible top-level window without an owner whose title starts with TITLE, and sends it
// WM_NULL with SendMessageTimeout(SMTO_ABORTIFHUNG) every INTERVAL_MS for SECONDS. A window whose
// thread takes no messages does not answer within TIMEOUT_MS. Prints each answer's time and how
// many were answered; exits with 0 only if every one was.
// Usage: window-probe TITLE SECONDS INTERVAL_MS TIMEOUT_MS

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>

namespace {

struct TSearch {
    const char* Prefix;
    HWND Found = nullptr;
};

BOOL CALLBACK Consider(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<TSearch*>(parameter);
    if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER))
        return TRUE;
    char title[256] = {};
    GetWindowTextA(window, title, sizeof title);
    if (std::strncmp(title, search->Prefix, std::strlen(search->Prefix)) != 0)
        return TRUE;
    search->Found = window;
    return FALSE;
}

double Now(const LARGE_INTEGER& frequency) {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return double(count.QuadPart) / double(frequency.QuadPart);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "Usage: window-probe TITLE SECONDS INTERVAL_MS TIMEOUT_MS\n");
        return 2;
    }
    TSearch search{argv[1]};
    const double seconds = std::atof(argv[2]);
    const int interval = std::atoi(argv[3]);
    const UINT timeout = UINT(std::atoi(argv[4]));
    if (seconds <= 0 || interval <= 0 || timeout == 0) {
        std::fprintf(stderr,
                     "window-probe: SECONDS, INTERVAL_MS and TIMEOUT_MS must be positive\n");
        return 2;
    }
    EnumWindows(Consider, reinterpret_cast<LPARAM>(&search));
    if (!search.Found) {
        std::printf("no visible window titled %s...\n", search.Prefix);
        return 2;
    }
    char title[256] = {}, kind[256] = {};
    GetWindowTextA(search.Found, title, sizeof title);
    GetClassNameA(search.Found, kind, sizeof kind);
    std::printf("window %p '%s' (class %s)\n", static_cast<void*>(search.Found), title, kind);

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const int count = int(seconds * 1000 / interval);
    int answered = 0;
    double worst = 0;
    const double start = Now(frequency);
    for (int i = 0; i < count; ++i) {
        const double due = start + i * interval / 1000.0;
        while (Now(frequency) < due)
            Sleep(DWORD((due - Now(frequency)) * 1000) + 1);
        DWORD_PTR result = 0;
        const double sent = Now(frequency);
        const bool ok = SendMessageTimeoutA(search.Found, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, timeout,
                                            &result) != 0;
        const double took = (Now(frequency) - sent) * 1000;
        if (ok) {
            ++answered;
            if (took > worst)
                worst = took;
            std::printf("WM_NULL %d: answered in %.1f ms\n", i + 1, took);
        } else {
            std::printf("WM_NULL %d: not answered (%.1f ms, error %lu)\n", i + 1, took,
                        GetLastError());
        }
        std::fflush(stdout);
    }
    std::printf("WM_NULL: %d sent over %.1f s, %d answered within %u ms, the slowest in %.1f ms\n",
                count, count * interval / 1000.0, answered, timeout, worst);
    return answered == count ? 0 : 1;
}
