/*
 * Compares a sample count with the memory that can be allocated and builds one refusal text, used
 * both by the check beforehand and by the report after a failed allocation.
 */
#include "files/SizeCheck.h"

#include "platform/Exception.h"
#include "platform/MemoryLimit.h"
#include "protocol/Records.h"

#include <cstdio>
#include <string>

namespace {

// "4,3 GB": decimal gigabytes with the Czech decimal comma.
std::string Gigabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    for (char* p = text; *p; ++p)
        if (*p == '.')
            *p = ',';
    return text;
}

std::string TooLargeText(uint64_t samples, uint64_t available) {
    std::string text = "Soubor je p\xF8\xEDli\x9A velk\xFD: " + std::to_string(samples) +
                       " vzork\xF9, " + Gigabytes(static_cast<double>(samples) * sizeof(TFSData));
    // UINT64_MAX is no figure worth showing, so the memory line is left out.
    if (available != UINT64_MAX)
        text += "\nPam\xECti je k dispozici " + Gigabytes(static_cast<double>(available));
    return text;
}

} // namespace

void CheckSamplesFit(uint64_t samples) {
    const uint64_t available = AllocatableBytes();
    // Dividing the limit, not multiplying the count, keeps a huge count from overflowing and
    // slipping through.
    if (samples > available / sizeof(TFSData))
        throw Exception(TooLargeText(samples, available));
}

void SamplesTooLarge(uint64_t samples) {
    throw Exception(TooLargeText(samples, AllocatableBytes()));
}
