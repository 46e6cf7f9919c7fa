// Reading a recording through TComPort in 16-byte pieces, as the download does, against a plain
// 64 KiB read() loop over the same stream from the same simulator, in interleaved rounds. (The
// paced download, with the program's progress window, is measured in bench_download.)

#include "BenchSupport.h"

#include "serial/uComPort.h"
#include "simulator/Simulator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

constexpr uint32_t BaudRate = 460800;
const char Command[] = ":DATA:REC? 0,1\n";

// The fields cycle with different periods, so neighbouring samples differ and a lost or shifted
// piece changes the checksum. Sample 12345 gets DigitalIn 57, a last time byte of 45 and an
// AnalogIn of about 2.345.
TCardRecording MakeRecording(size_t samples) {
    TCardRecording recording;
    recording.Settings = TInstrument::DefaultTrigger();
    recording.Samples.resize(samples);
    for (size_t i = 0; i < samples; ++i) {
        TFSData& s = recording.Samples[i];
        s.TriggerSource = 0x02;
        s.DigitalIn = static_cast<uint8_t>(i);
        s.Time = {0x00, 0x00, 0x12, 0x01, 0x01, 0x26, static_cast<uint8_t>(i % 100)};
        s.AnalogIn = static_cast<float>(i % 10000) * 0.001f;
    }
    return recording;
}

void LoadCard(TSimulator& sim, size_t samples) {
    // The simulator is already running when the card is replaced, so the lock is held until
    // return.
    auto lock = sim.Lock();
    sim.Instrument().Card = {MakeRecording(samples)};
}

struct TRun {
    double Seconds = 0;
    uint64_t Bytes = 0;    // the whole answer: header, samples, trailer
    uint64_t Checksum = 0; // to show both readers saw the same stream
};

// The sum depends on byte order but not on how the stream is cut, which lets 16-byte and 64 KiB
// readers be compared. Bytes 1, 2 give 33 in one call or two, while 2, 1 give 63. Overflow wraps
// modulo 2^64.
void Add(TRun& run, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i)
        run.Checksum = run.Checksum * 31 + bytes[i];
    run.Bytes += n;
}

// Through the port: the header byte by byte, the samples in 16-byte pieces, the trailer.
TRun ReadThroughPort(const std::string& device) {
    TComPort port;
    port.Open(device);
    port.Setup(BaudRate, 8, 0, 0, false, true);
    port.Purge(true, true);
    TRun run;
    // Opening, setup and purging stay outside the timing, as in ReadPlain.
    const auto start = TClock::now();
    WriteText(port, Command);
    uint8_t head[2];
    port.Read(head, 2);
    Add(run, head, 2);
    // The second character says how many length digits follow. For 1,000,000 samples of 16 bytes
    // the header is "#816000000", so the whole answer is 10 + 16,000,000 + 1 bytes.
    if (head[0] != '#' || head[1] < '1' || head[1] > '9')
        throw std::runtime_error("bad block header");
    std::string digits(static_cast<size_t>(head[1] - '0'), '\0');
    port.Read(digits.data(), static_cast<uint32_t>(digits.size()));
    Add(run, reinterpret_cast<const uint8_t*>(digits.data()), digits.size());
    const uint64_t length = std::stoull(digits);
    uint8_t sample[16];
    // The length must be a multiple of 16, since each turn asks for a full piece; with 40, the
    // third read would reach 8 bytes past the samples.
    for (uint64_t done = 0; done < length; done += sizeof sample) {
        port.Read(sample, sizeof sample);
        Add(run, sample, sizeof sample);
    }
    uint8_t trailer;
    port.Read(&trailer, 1);
    Add(run, &trailer, 1);
    run.Seconds = std::chrono::duration<double>(TClock::now() - start).count();
    return run;
}

// The yardstick: the same answer with plain read() calls of 64 KiB on a blocking descriptor.
TRun ReadPlain(const std::string& device, uint64_t expectedBytes) {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + device);
    termios tio{};
    tcgetattr(fd, &tio);
    // Raw mode stops the terminal layer from echoing, editing or translating bytes, which would
    // alter binary samples.
    cfmakeraw(&tio);
    // With VMIN 1 and VTIME 0, a read blocks until at least one byte is there, then returns what
    // has arrived, up to the buffer size.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &tio);
    tcflush(fd, TCIOFLUSH);
    std::vector<uint8_t> buffer(64 * 1024);
    TRun run;
    const auto start = TClock::now();
    // sizeof counts the closing NUL, which must not be sent: 15 of the 16 bytes go out.
    if (write(fd, Command, sizeof Command - 1) != static_cast<ssize_t>(sizeof Command - 1))
        throw std::runtime_error("write failed");
    // The header is not parsed here, so the end is known only from expectedBytes; a count above
    // the real answer would leave the last read waiting.
    while (run.Bytes < expectedBytes) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0)
            throw std::runtime_error("read failed");
        Add(run, buffer.data(), static_cast<size_t>(n));
    }
    run.Seconds = std::chrono::duration<double>(TClock::now() - start).count();
    close(fd);
    return run;
}

double MBps(const TRun& run) {
    // Decimal megabytes: 16,000,011 bytes in 0.1 s give about 160.
    return run.Bytes / run.Seconds / 1e6;
}

void Unpaced() {
    constexpr size_t samples = 1000000;
    constexpr int rounds = 7;
    TSimulatorOptions options;
    options.Pacing = false;
    options.RealTime = false;
    TSimulator sim(options);
    sim.Start();
    LoadCard(sim, samples);

    // This run supplies the reference checksum and the byte count ReadPlain needs; its time is not
    // used.
    const TRun first = ReadThroughPort(sim.SlavePath());
    std::vector<double> port, plain;
    bool same = true;
    for (int round = 0; round < rounds; ++round) {
        // Turn the order each round, so that neither reader always goes first.
        for (int k = 0; k < 2; ++k) {
            // Round 0 runs the port first, round 1 the plain reader. Each round adds one entry to
            // both vectors, so equal indexes belong to the same round.
            if ((k + round) % 2 == 0) {
                const TRun p = ReadThroughPort(sim.SlavePath());
                same = same && p.Checksum == first.Checksum;
                port.push_back(MBps(p));
            } else {
                const TRun r = ReadPlain(sim.SlavePath(), first.Bytes);
                same = same && r.Checksum == first.Checksum;
                plain.push_back(MBps(r));
            }
        }
    }
    if (!same)
        throw std::runtime_error("the readers saw different streams");
    bench::Info("serial 1 M unpaced: TComPort::Read, 16-byte pieces", bench::Stats(port), "%.1f",
                "MB/s");
    bench::Info("serial 1 M unpaced: read(), 64 KiB pieces", bench::Stats(plain), "%.1f", "MB/s");
    const auto ratio = bench::Stats(bench::Ratios(port, plain));
    // Above 1 the port is the faster reader; 150 against 160 MB/s gives 0.94 and meets the target.
    bench::Row("serial 1 M unpaced: TComPort / read() throughput", ratio, "%.2f", "x", ">= 0.91",
               ratio.Median >= 0.91);
}

} // namespace

int main() {
    try {
        Unpaced();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_serial_read: %s\n", e.what());
        return 1;
    }
    return 0;
}
