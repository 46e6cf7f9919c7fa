#include "ArchiveTestSupport.h"

#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One server for the whole test program: starting one takes about a second.
class TPostgresServer {
public:
    ~TPostgresServer() {
        if (!Folder.empty()) {
            Run("stop");
            std::error_code ignored;
            fs::remove_all(Folder, ignored);
        }
    }
    const std::string& Url() {
        std::lock_guard<std::mutex> lock(Mutex);
        if (ServerUrl.empty()) {
            // Under /tmp, which nobody can reach when the server has to run as nobody.
            char name[] = "/tmp/varnik-pg-XXXXXX";
            if (!mkdtemp(name))
                throw std::runtime_error("no temporary folder for PostgreSQL");
            Folder = name;
            fs::remove(Folder);
            ServerUrl = Run("start");
            while (!ServerUrl.empty() && ServerUrl.back() == '\n')
                ServerUrl.pop_back();
            if (ServerUrl.empty())
                throw std::runtime_error("PostgreSQL did not start (see " + Folder + "/log)");
        }
        return ServerUrl;
    }

private:
    std::string Run(const std::string& action) {
        const std::string command =
            SupportFolder() + "/pg-server.sh " + action + " '" + Folder + "'";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return "";
        std::string output;
        char buffer[256];
        while (const size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, got);
        return pclose(pipe) == 0 ? output : "";
    }

    std::mutex Mutex;
    std::string Folder, ServerUrl;
};

TPostgresServer Server;

} // namespace

std::string BackendName(TBackend backend) {
    return backend == TBackend::Sqlite ? "sqlite" : "postgresql";
}

std::string SupportFolder() {
    return VARNIK_TEST_SUPPORT;
}

fs::path FreshFolder(const std::string& prefix) {
    static std::atomic<int> counter{0};
    const fs::path folder = fs::temp_directory_path() /
                            (prefix + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::string FreshIndexUrl(TBackend backend, const fs::path& folder) {
    if (backend == TBackend::Sqlite)
        return "sqlite:" + (folder / "index.sqlite").string();
    static std::atomic<int> counter{0};
    const std::string url = Server.Url();
    const std::string database = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    OpenPostgresIndex(url)->Run("CREATE DATABASE " + database, {});
    return url.substr(0, url.rfind('/') + 1) + database;
}

std::vector<TFSData> MakeSamples(int seed, size_t count) {
    std::vector<TFSData> samples(count);
    for (size_t i = 0; i < count; ++i) {
        TFSData& s = samples[i];
        s = TFSData{};
        s.TriggerSource = static_cast<uint8_t>(0x02 | (seed & 0x40));
        s.DigitalIn = static_cast<uint8_t>(seed * 31 + static_cast<int>(i));
        const int second = static_cast<int>(i) % 60, minute = (static_cast<int>(i) / 60) % 60;
        auto bcd = [](int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); };
        s.Time = {bcd(second),
                  bcd(minute),
                  bcd(seed % 24),
                  bcd(1 + seed % 28),
                  bcd(1 + seed % 12),
                  bcd(20 + seed % 10),
                  static_cast<uint8_t>(i % 100)};
        s.AnalogIn = static_cast<float>(seed) + static_cast<float>(i) * 0.001f;
    }
    return samples;
}
