#include "protocol/CsvWriter.h"

#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/SystemError.h"
#include "protocol/varnik.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

const char* const CsvCreateError = "Soubor nelze vytvo\xF8it"; // "Soubor nelze vytvořit"
const char* const CsvWriteError = "Soubor nelze zapsat";

namespace {

// Formatting is most of an export's time; these put the fields straight into the line with the
// digits printf would write.

// "00" to "99", two characters each.
constexpr char Pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* PutPair(char* out, unsigned value) {
    std::memcpy(out, Pairs + 2 * value, 2);
    return out + 2;
}

char* PutByte(char* out, uint8_t value) {
    if (value >= 100) {
        *out++ = static_cast<char>('0' + value / 100);
        return PutPair(out, value % 100u);
    }
    if (value >= 10)
        return PutPair(out, value);
    *out++ = static_cast<char>('0' + value);
    return out;
}

// "%02x": any byte, BCD or not, as two lower-case hex digits.
char* PutHex(char* out, uint8_t value) {
    static constexpr char Digits[] = "0123456789abcdef";
    *out++ = Digits[value >> 4];
    *out++ = Digits[value & 15];
    return out;
}

// "%02d" of a byte: two digits, or three from 100 on.
char* PutTwoDigits(char* out, uint8_t value) {
    if (value >= 100)
        return PutByte(out, value);
    return PutPair(out, value);
}

// TimeStampToStr's "20%02x.%02x.%02x %02x:%02x:%02x.%02d".
char* PutTimeStamp(char* out, const TBcdTimeStamp& stamp) {
    *out++ = '2';
    *out++ = '0';
    out = PutHex(out, stamp.Year);
    *out++ = '.';
    out = PutHex(out, stamp.Month);
    *out++ = '.';
    out = PutHex(out, stamp.Day);
    *out++ = ' ';
    out = PutHex(out, stamp.Hour);
    *out++ = ':';
    out = PutHex(out, stamp.Minute);
    *out++ = ':';
    out = PutHex(out, stamp.Second);
    *out++ = '.';
    return PutTwoDigits(out, stamp.Hundredths);
}

char* PadTo5(char* out, const char* digits, size_t length) {
    for (size_t pad = length; pad < 5; ++pad)
        *out++ = ' ';
    std::memcpy(out, digits, length);
    return out + length;
}

// "%5.3f" of the value promoted to double, in the C locale whatever the process's locale.
char* PutAnalog(char* out, float value) {
    // A float has 24 significant bits, so value * 1000 is exact in a double; rounding it to an
    // integer in the default mode breaks ties to even on the exact value, as printf does.
    const double thousandths = static_cast<double>(value) * 1000.0;
    if (std::isfinite(value) && std::fabs(thousandths) < 1e18) {
        const long long rounded = std::llrint(thousandths);
        unsigned long long magnitude =
            rounded < 0 ? 0ull - static_cast<unsigned long long>(rounded) : rounded;
        char digits[32];
        char* end = digits + sizeof digits;
        char* p = end;
        // The three decimals, then the integer part two digits at a time.
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        p -= 2;
        PutPair(p, static_cast<unsigned>(magnitude % 100));
        magnitude /= 100;
        *--p = '.';
        while (magnitude >= 100) {
            p -= 2;
            PutPair(p, static_cast<unsigned>(magnitude % 100));
            magnitude /= 100;
        }
        if (magnitude >= 10) {
            p -= 2;
            PutPair(p, static_cast<unsigned>(magnitude));
        } else {
            *--p = static_cast<char>('0' + magnitude);
        }
        if (std::signbit(value)) // -0 and what rounds to it keep their sign, as in printf
            *--p = '-';
        return PadTo5(out, p, static_cast<size_t>(end - p));
    }
    // Infinities, NaN and the very large: std::to_chars rounds exactly as printf does and never
    // asks the locale for its separator.
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value),
                                      std::chars_format::fixed, 3);
    size_t length = static_cast<size_t>(result.ptr - digits);
    if (result.ec != std::errc()) { // cannot happen for a float; keep the line well-formed
        std::memcpy(digits, "nan", 3);
        length = 3;
    }
    return PadTo5(out, digits, length);
}

} // namespace

size_t FormatCsvLine(const TFSData& record, char* line) {
    char* out = PutTimeStamp(line, record.Time);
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

namespace {

// Lines are gathered into one large block per write instead of going through stdio's buffer one
// by one.
constexpr size_t BlockSize = 1 << 20;

} // namespace

bool WriteCsv(const std::vector<TFSData>& records, FILE* stream) {
    std::vector<char> block(BlockSize + CsvLineMax);
    size_t used = 0;
    for (const TFSData& record : records) {
        used += FormatCsvLine(record, block.data() + used);
        if (used >= BlockSize) {
            if (std::fwrite(block.data(), 1, used, stream) != used)
                return false; // the rest would fail the same way
            used = 0;
        }
    }
    return used == 0 || std::fwrite(block.data(), 1, used, stream) == used;
}

TCsvFile::TCsvFile(const std::string& fileName)
    : File(fileName, CsvCreateError), Block(BlockSize + CsvLineMax) {}

void TCsvFile::Write(const TFSData* records, size_t count) {
    for (size_t i = 0; i < count && !Failed; ++i) {
        Used += FormatCsvLine(records[i], Block.data() + Used);
        if (Used >= BlockSize) {
            Failed = std::fwrite(Block.data(), 1, Used, File.Stream()) != Used;
            Used = 0;
        }
    }
}

void TCsvFile::Commit() {
    if (!Failed && Used > 0)
        std::fwrite(Block.data(), 1, Used, File.Stream()); // a failure is reported below
    Used = 0;
    try {
        File.Commit(CsvWriteError);
    } catch (const EFileError& error) {
        // The operator needs the reason: a full disk reads differently from a pulled-out stick.
        throw Exception(std::string(CsvWriteError) + "\n" + SystemErrorText(error.SystemError));
    }
}

void TCsvFile::Save(const std::vector<TFSData>& records) {
    Write(records.data(), records.size());
    Commit();
}

void SaveToCsv(const std::vector<TFSData>& records, const std::string& fileName) {
    TCsvFile(fileName).Save(records);
}
