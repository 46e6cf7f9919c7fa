#include "files/CsvReader.h"

#include "files/ByteSource.h"
#include "files/SizeCheck.h"
#include "model/RecordingBuilder.h"

#include "platform/CancelToken.h"
#include "platform/Exception.h"
#include "protocol/CsvWriter.h"
#include "protocol/Progress.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool Hex(const char* p, uint8_t& value) {
    const int high = HexDigit(p[0]), low = HexDigit(p[1]);
    if (high < 0 || low < 0)
        return false;
    value = static_cast<uint8_t>(high << 4 | low);
    return true;
}

// A decimal byte up to `stop`; p is moved past it.
bool Byte(const char*& p, const char* end, char stop, uint8_t& value) {
    unsigned number = 0;
    const char* start = p;
    while (p < end && *p >= '0' && *p <= '9' && p - start < 3)
        number = number * 10 + static_cast<unsigned>(*p++ - '0');
    if (p == start || number > 255 || p == end || *p != stop)
        return false;
    ++p;
    value = static_cast<uint8_t>(number);
    return true;
}

// The quick reading of "-12.345": the float nearest thousandths / 1000, which the comparison with
// the written line confirms.
bool QuickAnalog(const char* p, const char* end, float& value) {
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        ++p;
    }
    long long thousandths = 0;
    const char* digits = p;
    while (p < end && *p >= '0' && *p <= '9' && p - digits < 15)
        thousandths = thousandths * 10 + (*p++ - '0');
    if (p == digits || end - p != 4 || *p != '.')
        return false;
    for (++p; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        thousandths = thousandths * 10 + (*p - '0');
    }
    const double magnitude = static_cast<double>(thousandths) / 1000.0;
    value = static_cast<float>(negative ? -magnitude : magnitude);
    return true;
}

bool SameAsWritten(const TFSData& record, const char* line, size_t length) {
    char written[CsvLineMax];
    const size_t size = FormatCsvLine(record, written) - 2; // without CR LF
    return size == length && std::memcmp(written, line, length) == 0;
}

} // namespace

bool ParseCsvLine(const char* line, size_t length, TFSData& record) {
    // "20YY.MM.DD HH:MM:SS." is 20 characters; the shortest line is 35.
    if (length < 35 || length > CsvLineMax)
        return false;
    const char* p = line;
    const char* end = line + length;
    TFSData r{};
    if (p[0] != '2' || p[1] != '0' || p[4] != '.' || p[7] != '.' || p[10] != ' ' || p[13] != ':' ||
        p[16] != ':' || p[19] != '.' || !Hex(p + 2, r.Time.Year) || !Hex(p + 5, r.Time.Month) ||
        !Hex(p + 8, r.Time.Day) || !Hex(p + 11, r.Time.Hour) || !Hex(p + 14, r.Time.Minute) ||
        !Hex(p + 17, r.Time.Second))
        return false;
    p += 20;
    if (!Byte(p, end, ';', r.Time.Hundredths) || !Byte(p, end, ';', r.TriggerSource) ||
        !Byte(p, end, ';', r.ExtRising) || !Byte(p, end, ';', r.ExtFalling) ||
        !Byte(p, end, ';', r.DigitalIn))
        return false;
    const char* analog = p;
    if (QuickAnalog(analog, end, r.AnalogIn) && SameAsWritten(r, line, length)) {
        record = r;
        return true;
    }
    // Infinities, NaN, huge values and the rare rounding that the quick reading misses: the
    // correctly rounded float, and its neighbours where the text lies halfway between two.
    const char* start = analog;
    while (start < end && *start == ' ')
        ++start;
    float exact = 0;
    const auto parsed = std::from_chars(start, end, exact, std::chars_format::fixed);
    if (parsed.ec != std::errc() || parsed.ptr != end) {
        // from_chars reads "nan" and "inf" only without a sign.
        if (end - start == 4 && std::memcmp(start, "-nan", 4) == 0) {
            exact = -std::nanf("");
        } else if (end - start == 4 && std::memcmp(start, "-inf", 4) == 0) {
            exact = -INFINITY;
        } else if (end - start == 3 && std::memcmp(start, "nan", 3) == 0) {
            exact = std::nanf("");
        } else if (end - start == 3 && std::memcmp(start, "inf", 3) == 0) {
            exact = INFINITY;
        } else {
            return false;
        }
    }
    for (float candidate :
         {exact, std::nextafter(exact, -INFINITY), std::nextafter(exact, INFINITY)}) {
        r.AnalogIn = candidate;
        if (SameAsWritten(r, line, length)) {
            record = r;
            return true;
        }
    }
    return false;
}

void ReadCsvFile(const std::string& fileName, IProgress& progress, const TCancelToken& cancel,
                 std::vector<TFSData>& records) {
    records.clear();
    TFileSource file(fileName);
    TRecordingBuilder builder;
    ReadCsvFile(file, progress, cancel, builder);
    records = builder.Finish().TakeRecords();
}

namespace {

// Room for the samples that `bytes` more of the file hold at the lines' length so far, a little
// more for lines that come shorter; checked against the machine before it is reserved.
void Reserve(TRecordingBuilder& builder, unsigned long long bytes, double lineLength) {
    const double more = static_cast<double>(bytes) / lineLength * 1.03 + 16;
    const uint64_t wanted = static_cast<uint64_t>(more);
    CheckSamplesFit(builder.Count() + wanted);
    try {
        builder.Reserve(static_cast<size_t>(wanted));
    } catch (const std::bad_alloc&) {
        SamplesTooLarge(builder.Count() + wanted);
    }
}

} // namespace

void ReadCsvFile(TByteSource& file, IProgress& progress, const TCancelToken& cancel,
                 TRecordingBuilder& builder) {
    constexpr size_t ChunkSize = 1 << 22;
    // Even the longest lines leave this many samples: a file whose least count cannot fit is
    // refused before anything is read.
    CheckSamplesFit(file.Size() / (CsvLineMax + 1));
    // A small file needs no larger buffer than itself.
    const size_t chunk =
        static_cast<size_t>(std::min<unsigned long long>(ChunkSize, file.Size() + 4096));
    std::unique_ptr<char[]> buffer(new char[chunk + CsvLineMax + 2]);
    // Lines parsed go to the builder a piece at a time, while they are in the caches.
    std::vector<TFSData> parsed;
    parsed.reserve(std::min<size_t>(TRecordingBuilder::Piece, chunk / 36 + 1));
    size_t kept = 0; // an unfinished line carried to the next chunk
    size_t lineNumber = 0;
    unsigned long long consumed = 0; // bytes of the lines taken
    const unsigned long long chunks = file.Size() / ChunkSize + 1;
    TProgressGuard guard(progress, "Na\xE8\xEDt\xE1m soubor", static_cast<int>(chunks));
    auto refuse = [&] {
        throw Exception("\xD8\xE1"
                        "dek " +
                        std::to_string(lineNumber) +
                        " nen\xED \xF8\xE1"
                        "dek CSV programu Varnik");
    };
    auto hand = [&] {
        const size_t total = builder.Count() + parsed.size();
        if (total > builder.Capacity()) {
            // The file's lines so far tell how many the rest holds; the size alone does not.
            const unsigned long long left = file.Size() > consumed ? file.Size() - consumed : 0;
            Reserve(builder,
                    std::max<unsigned long long>(left + consumed / lineNumber * parsed.size(),
                                                 total / 4 * 36),
                    static_cast<double>(consumed) / static_cast<double>(lineNumber));
        }
        try {
            builder.Append(parsed.data(), parsed.size());
        } catch (const std::bad_alloc&) {
            SamplesTooLarge(total); // the machine gave less than it said it had
        }
        parsed.clear();
    };
    auto take = [&](const char* line, size_t length) {
        ++lineNumber;
        consumed += length + 1;
        if (length > 0 && line[length - 1] == '\r')
            --length;
        TFSData record;
        if (!ParseCsvLine(line, length, record))
            refuse();
        parsed.push_back(record);
        if (parsed.size() == parsed.capacity())
            hand();
    };
    for (int piece = 1;; ++piece) {
        cancel.ThrowIfCancelled();
        const size_t got = file.Read(buffer.get() + kept, chunk);
        const size_t filled = kept + got;
        const char* p = buffer.get();
        const char* end = p + filled;
        while (const char* newline = static_cast<const char*>(std::memchr(p, '\n', end - p))) {
            take(p, static_cast<size_t>(newline - p));
            p = newline + 1;
        }
        kept = static_cast<size_t>(end - p);
        if (got == 0) {
            if (kept > 0) // a last line without its line end
                take(p, kept);
            break;
        }
        if (kept > CsvLineMax) {
            ++lineNumber;
            refuse();
        }
        std::memmove(buffer.get(), p, kept);
        progress.SetPosition(piece);
    }
    if (!parsed.empty())
        hand();
    cancel.ThrowIfCancelled();
}
