// Start-up: the shipped program (varnik, as installed) from its launch until the first frame of
// its main window has been painted on the display, against a minimal Qt Widgets program doing the
// same, each launched as a fresh process in interleaved rounds. Target: at most 1.2x. The frame
// is seen from outside, as the display sees it: the benchmark is an X client that watches for the
// program's top-level window to be created (SubstructureNotify on the root) and then for the
// first drawing into it (a DAMAGE object on that window), and ends the program there. It needs an
// X server; scripts/bench.sh runs it on Xvfb at 1280 x 800.

#include "BenchSupport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/damage.h>
#include <xcb/xcb.h>

extern char** environ;

namespace {

constexpr int Rounds = 41;
constexpr double LaunchLimit = 30; // seconds before a launch counts as failed

class TDisplay {
public:
    TDisplay() {
        Connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(Connection))
            return;
        const xcb_query_extension_reply_t* damage =
            xcb_get_extension_data(Connection, &xcb_damage_id);
        if (!damage || !damage->present)
            return;
        DamageEvent = damage->first_event;
        auto* version = xcb_damage_query_version_reply(
            Connection, xcb_damage_query_version(Connection, 1, 1), nullptr);
        if (!version)
            return;
        std::free(version);
        Root = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(Connection, Root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(Connection);
        Usable = true;
    }
    ~TDisplay() { xcb_disconnect(Connection); }
    TDisplay(const TDisplay&) = delete;
    TDisplay& operator=(const TDisplay&) = delete;

    // Seconds from the launch of `program` until the first drawing into a window it mapped, or a
    // negative value when it failed. The program is killed then.
    double FirstFrame(const std::string& program, const std::vector<std::string>& environment) {
        std::vector<std::string> variables = environment;
        for (char** e = environ; *e; ++e)
            variables.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& v : variables)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

        Drain();
        const auto start = bench::TClock::now();
        pid_t child = 0;
        if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
            return -1;
        double seconds = -1;
        std::vector<xcb_damage_damage_t> damages;
        std::set<xcb_window_t> mapped;
        while (seconds < 0 && bench::SecondsSince(start) < LaunchLimit) {
            xcb_generic_event_t* event = Next(start);
            if (!event)
                break;
            const uint8_t type = event->response_type & 0x7F;
            if (type == XCB_CREATE_NOTIFY) {
                // Watched from its creation, so that no drawing can come before the watch.
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                const xcb_damage_damage_t damage = xcb_generate_id(Connection);
                xcb_damage_create(Connection, damage, created->window,
                                  XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(Connection);
                damages.push_back(damage);
            } else if (type == XCB_MAP_NOTIFY) {
                mapped.insert(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
            } else if (type == DamageEvent + XCB_DAMAGE_NOTIFY) {
                const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                // Drawing into a window that is on the screen: the first frame.
                if (mapped.count(damage->drawable))
                    seconds = bench::SecondsSince(start);
            }
            std::free(event);
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        for (const xcb_damage_damage_t damage : damages)
            xcb_damage_destroy(Connection, damage);
        xcb_flush(Connection);
        return seconds;
    }

    bool Usable = false;

private:
    // The next event, waiting at most until the launch limit.
    xcb_generic_event_t* Next(bench::TClock::time_point start) {
        for (;;) {
            if (xcb_generic_event_t* event = xcb_poll_for_event(Connection))
                return event;
            if (xcb_connection_has_error(Connection))
                return nullptr;
            const double left = LaunchLimit - bench::SecondsSince(start);
            if (left <= 0)
                return nullptr;
            pollfd fd{xcb_get_file_descriptor(Connection), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left * 1000) + 1);
        }
    }
    // Whatever the previous launch left queued.
    void Drain() {
        xcb_aux_sync();
        while (xcb_generic_event_t* event = xcb_poll_for_event(Connection))
            std::free(event);
    }
    void xcb_aux_sync() {
        std::free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
    }

    xcb_connection_t* Connection = nullptr;
    xcb_window_t Root = 0;
    uint8_t DamageEvent = 0;
};

} // namespace

int main() {
    namespace fs = std::filesystem;
    TDisplay display;
    if (!display.Usable) {
        std::fprintf(stderr, "bench_startup needs an X display with the DAMAGE extension "
                             "(scripts/bench.sh runs it on Xvfb)\n");
        return 1;
    }
    // The shipped program, in a folder of its own with its settings file beside it, as installed
    // programs find theirs; the yardstick beside it.
    std::string pattern = (fs::temp_directory_path() / "varnik-startup-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    const fs::path varnik = folder / "varnik";
    fs::copy_file(VARNIK_EXE, varnik);
    const std::string minimal =
        (fs::canonical("/proc/self/exe").parent_path() / "startup" / "startup_minimal").string();
    // No settings of the user's own configuration folder come into it.
    const std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + pattern};

    bool ran = true;
    auto run = [&](const std::string& program) {
        return [&, program] {
            const double seconds = display.FirstFrame(program, environment);
            ran = ran && seconds > 0;
            return seconds;
        };
    };
    // The first launches fill the page cache for both.
    run(varnik.string())();
    run(minimal)();
    const auto seconds = bench::Interleave(Rounds, {run(varnik.string()), run(minimal)});
    fs::remove_all(folder);
    if (!ran) {
        std::fprintf(stderr, "a program did not start, or painted no frame within %.0f s\n",
                     LaunchLimit);
        return 1;
    }
    bench::Info("start-up to the first frame: varnik",
                bench::Stats(bench::Milliseconds(seconds[0])), "%.1f", "ms");
    bench::Info("start-up to the first frame: a minimal Qt Widgets program",
                bench::Stats(bench::Milliseconds(seconds[1])), "%.1f", "ms");
    const auto ratio = bench::Stats(bench::Ratios(seconds[0], seconds[1]));
    bench::Row("start-up to the first frame: varnik / minimal Qt Widgets program", ratio, "%.2f",
               "x", "<= 1.20", ratio.Median <= 1.2);
    return 0;
}
