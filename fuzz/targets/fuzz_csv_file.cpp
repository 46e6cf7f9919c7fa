// Fuzzes the CSV reader with the input as a file's contents, read from memory, and checks the
// outcome against the export: a file that reads is, line for line, what the export writes for the
// samples read (line ends CR LF or LF, the last one optional); one that is refused yields no
// samples.

#include "files/ByteSource.h"
#include "files/CsvReader.h"
#include "model/RecordingBuilder.h"
#include "support/FuzzCheck.h"

#include "platform/CancelToken.h"
#include "platform/Exception.h"
#include "protocol/CsvWriter.h"
#include "protocol/Progress.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TNullProgress progress;
    TCancelToken cancel;
    std::vector<TFSData> records;
    try {
        TMemorySource source(data, size, "fuzz.csv");
        TRecordingBuilder builder;
        ReadCsvFile(source, progress, cancel, builder);
        records = builder.Finish().TakeRecords();
    } catch (const Exception&) {
        return 0;
    }
    // The input again, from the samples: every line as the export writes it.
    std::string lines;
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0, n = 0;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        const bool last = end == std::string::npos;
        if (last)
            end = input.size();
        std::string line = input.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        FUZZ_CHECK(n < records.size());
        char written[CsvLineMax];
        const size_t length = FormatCsvLine(records[n++], written) - 2;
        FUZZ_CHECK(std::string(written, length) == line);
        start = end + 1;
    }
    FUZZ_CHECK(n == records.size());
    return 0;
}
