#include "protocol/CsvWriter.h"

#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/SystemError.h"
#include "protocol/varnik.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

const char* const CsvCreateError = "Soubor nelze vytvo\xF8it"; // "Soubor nelze vytvořit"
const char* const CsvWriteError = "Soubor nelze zapsat";

namespace {

char* PutByte(char* out, uint8_t value) {
    return std::to_chars(out, out + 3, static_cast<unsigned>(value)).ptr;
}

// "%5.3f" of the value promoted to double: std::to_chars rounds exactly as printf does in the C
// locale, and never asks the locale for its separator.
char* PutAnalog(char* out, float value) {
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value),
                                      std::chars_format::fixed, 3);
    size_t length = static_cast<size_t>(result.ptr - digits);
    if (result.ec != std::errc()) { // cannot happen for a float; keep the line well-formed
        std::memcpy(digits, "nan", 3);
        length = 3;
    }
    for (size_t pad = length; pad < 5; ++pad)
        *out++ = ' ';
    std::memcpy(out, digits, length);
    return out + length;
}

} // namespace

size_t FormatCsvLine(const TFSData& record, char* line) {
    char* out = line;
    const std::string time = TimeStampToStr(record.Time);
    const size_t timeLength = std::min(time.size(), static_cast<size_t>(32));
    std::memcpy(out, time.data(), timeLength);
    out += timeLength;
    *out++ = ';';
    out = PutByte(out, record.TriggerSource);
    *out++ = ';';
    out = PutByte(out, record.ExtRising);
    *out++ = ';';
    out = PutByte(out, record.ExtFalling);
    *out++ = ';';
    out = PutByte(out, record.DigitalIn);
    *out++ = ';';
    out = PutAnalog(out, record.AnalogIn);
    *out++ = '\r';
    *out++ = '\n';
    return static_cast<size_t>(out - line);
}

void SaveToCsv(const std::vector<TFSData>& records, const std::string& fileName) {
    TAtomicFile file(fileName, CsvCreateError);
    // Lines are gathered into one large block per write instead of going through stdio's buffer
    // one by one.
    constexpr size_t BlockSize = 1 << 20;
    std::vector<char> block(BlockSize + CsvLineMax);
    size_t used = 0;
    bool failed = false;
    for (const TFSData& record : records) {
        used += FormatCsvLine(record, block.data() + used);
        if (used >= BlockSize) {
            failed = std::fwrite(block.data(), 1, used, file.Stream()) != used;
            used = 0;
            if (failed)
                break; // Commit reports it; the rest would fail the same way
        }
    }
    if (!failed && used > 0)
        std::fwrite(block.data(), 1, used, file.Stream());
    try {
        file.Commit(CsvWriteError);
    } catch (const EFileError& error) {
        // The operator needs the reason: a full disk reads differently from a pulled-out stick.
        throw Exception(std::string(CsvWriteError) + "\n" + SystemErrorText(error.SystemError));
    }
}
