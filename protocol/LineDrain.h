#pragma once
// Draining what an instrument still sends of an answer nobody reads any more: exactly the rest of
// a block whose header told its length, or leftovers of unknown length until the line is quiet.
// Both read what arrives (the sender is kept going until it is through) and tell how far they are.

#include "serial/Line.h"

#include <chrono>
#include <cstdint>
#include <functional>

struct TDrainProgress {
    uint64_t Discarded = 0; // bytes thrown away so far
    bool Known = false;     // the rest's length is known from its block header
    uint64_t Owed = 0;      // Known: the bytes still to come
    // Known: how long the rest takes at the line rate (0 when the rate is unknown); otherwise how
    // long until the drain gives up.
    std::chrono::milliseconds TimeLeft{0};
};
using TDrainReport = std::function<void(const TDrainProgress&)>;

// How often a drain tells how far it is.
constexpr std::chrono::milliseconds DrainReportInterval{250};

// How long a line must stay silent before whoever was sending counts as through: long against the
// time of one byte at `baudRate` (0: not known) and against the longest gap that a read allows
// between two bytes, the read time-out. A shorter silence is only an instrument between bytes.
std::chrono::milliseconds LineQuietTime(const ILine& line, int baudRate = 0);

// The time `bytes` take on the line at `baudRate`, ten bits a byte; 0 when the rate is not known.
std::chrono::milliseconds LineTime(uint64_t bytes, int baudRate);

// Reads and discards `owed` bytes, keeping the line's Owed() at what is still to come. True once
// all of them came; false when the line stayed quiet for `quiet` first (the instrument gave up on
// the rest).
bool DrainOwed(ILine& line, uint64_t owed, std::chrono::milliseconds quiet, int baudRate,
               const TDrainReport& report);

// Reads and discards until the line has been quiet for `quiet`. False when bytes were still
// arriving after `limit`.
bool DrainUntilQuiet(ILine& line, std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                     const TDrainReport& report);
