/*
 * Dumps traffic as rows of hex and text to one file, which the constructor creates and the
 * destructor closes. The rows of one Log call share a time stamp, measured from construction on
 * the monotonic clock.
 */
#include "simulator/Trace.h"

#include <cstring>
#include <stdexcept>

TTrace::TTrace(const std::string& path) : Start(std::chrono::steady_clock::now()) {
    File = std::fopen(path.c_str(), "w");
    if (!File)
        throw std::runtime_error("cannot create the trace file " + path + ": " +
                                 std::strerror(errno));
    std::fprintf(File, "# varnik-sim trace: seconds since start (monotonic), rx = from the "
                       "program, tx = to the program\n");
    std::fflush(File);
}

TTrace::~TTrace() {
    std::fclose(File);
}

void TTrace::Log(const char* direction, const char* data, size_t count) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    // Each call starts a new row, so 20 bytes become a row of 16 and a row of 4.
    for (size_t line = 0; line < count; line += 16) {
        const size_t n = std::min<size_t>(16, count - line);
        char hex[16 * 3 + 1] = {};
        char text[17] = {};
        for (size_t i = 0; i < n; ++i) {
            const auto byte = static_cast<unsigned char>(data[line + i]);
            std::snprintf(hex + 3 * i, 4, "%02X ", byte);
            text[i] = byte >= 0x20 && byte < 0x7F ? char(byte) : '.';
        }
        std::fprintf(File, "%12.6f %s %-48s %s\n", seconds, direction, hex, text);
    }
    // Flushed per call, so the rows survive if the process dies later.
    std::fflush(File);
}
