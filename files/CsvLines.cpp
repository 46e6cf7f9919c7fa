/*
 * Formats a recording as CSV and puts it into the output file in row order, sharing the work
 * between two threads. The calling thread formats even runs in place and takes odd ones from a
 * helper, which fills two buffers in turn. Two counters under one mutex tell which buffers are
 * full and which are free again.
 */
#include "files/CsvLines.h"

#include "files/OutputFile.h"
#include "files/SaveWatch.h"

#include "protocol/CsvWriter.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace {

// Rows of one run: about half a megabyte of lines.
constexpr size_t RunRows = 8192;

// Formats the odd runs, at most two ahead of the thread that takes them.
class TOddRuns {
public:
    explicit TOddRuns(const std::vector<TFSData>& records) : Records(records) {
        for (std::vector<char>& buffer : Buffers)
            buffer.resize(RunRows * CsvLineMax);
        Thread = std::thread([this] { Loop(); });
    }
    // Also runs when the watch throws. Stop wakes a helper waiting for a buffer; one that is
    // formatting finishes its run first.
    ~TOddRuns() {
        {
            std::lock_guard<std::mutex> lock(Lock);
            Stop = true;
        }
        Changed.notify_all();
        Thread.join();
    }
    TOddRuns(const TOddRuns&) = delete;
    TOddRuns& operator=(const TOddRuns&) = delete;

    // The lines of odd run k (run 2k + 1), once formatted; Release() when they are put.
    std::pair<const char*, size_t> Take(size_t k) {
        std::unique_lock<std::mutex> lock(Lock);
        // Runs must be taken in order and each released, or the helper stalls with both buffers
        // full.
        Changed.wait(lock, [&] { return Ready > k; });
        return {Buffers[k % 2].data(), Sizes[k % 2]};
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(Lock);
            ++Taken;
        }
        Changed.notify_all();
    }

private:
    void Loop() {
        for (size_t k = 0;; ++k) {
            const size_t first = (2 * k + 1) * RunRows;
            if (first >= Records.size())
                return;
            {
                std::unique_lock<std::mutex> lock(Lock);
                // Run k reuses the buffer of run k - 2, so it waits until that one is released: k
                // = 2 needs Taken to be at least 1.
                Changed.wait(lock, [&] { return Ready - Taken < 2 || Stop; });
                if (Stop)
                    return;
            }
            // Filled without the lock, since Take does not hand out this buffer until Ready
            // exceeds k.
            char* out = Buffers[k % 2].data();
            size_t size = 0;
            for (size_t i = first, last = std::min(first + RunRows, Records.size()); i < last; ++i)
                size += FormatCsvLine(Records[i], out + size);
            {
                std::lock_guard<std::mutex> lock(Lock);
                Sizes[k % 2] = size;
                ++Ready;
            }
            Changed.notify_all();
        }
    }

    const std::vector<TFSData>& Records;
    std::vector<char> Buffers[2];
    size_t Sizes[2] = {};
    std::mutex Lock;
    std::condition_variable Changed;
    size_t Ready = 0, Taken = 0; // odd runs formatted, and put into the file
    bool Stop = false;
    std::thread Thread;
};

void PutRows(const std::vector<TFSData>& records, size_t first, size_t last, TOutputFile& file,
             TSaveWatch& watch) {
    for (size_t i = first; i < last; ++i) {
        watch.At(i);
        file.Advance(FormatCsvLine(records[i], file.Reserve()));
    }
}

} // namespace

void PutCsvLines(const std::vector<TFSData>& records, TOutputFile& file, TSaveWatch& watch) {
    // A single run has no odd partner, so no thread is started.
    if (records.size() <= RunRows) {
        PutRows(records, 0, records.size(), file, watch);
        return;
    }
    TOddRuns odd(records);
    for (size_t run = 0; run * RunRows < records.size(); ++run) {
        const size_t first = run * RunRows, last = std::min(first + RunRows, records.size());
        if (run % 2 == 0) {
            PutRows(records, first, last, file, watch);
            continue;
        }
        watch.At(first);
        const auto [lines, size] = odd.Take(run / 2);
        file.Put(lines, size);
        // Only after Put has returned, because the helper may then overwrite these lines.
        odd.Release();
    }
}
