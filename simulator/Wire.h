#pragma once
// How the instrument writes what it sends: numbers, catalog entries, sample records and blocks.

#include "protocol/Records.h"
#include "simulator/Instrument.h"

#include <cstdint>
#include <string>

// The shortest decimal text (no exponent) that reads back as exactly `value`.
std::string FormatShortest(float value);
// One catalog entry of exactly CatalogEntrySize bytes, "\n" last, blanks before it.
std::string FormatCatalogEntry(uint32_t index, const TCardRecording& recording);
// A sample as its 16 bytes on the wire: AnalogIn most significant byte first.
void EncodeSample(const TFSData& sample, char* out);
TFSData DecodeSample(const char* in);
// "#", the digit count, the length and the payload; the trailer byte is the caller's.
std::string BlockHeader(uint64_t length, bool badMarker);
