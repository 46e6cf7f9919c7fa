#pragma once
// Command lines, acknowledgements and definite-length blocks.

#include "serial/Line.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class IProgress;

// Writes command + "\n". With `check`, reads one answer line: an empty line is success, any other
// text is thrown as ERefusal with exactly that line as its message.
void SendCommand(ILine& port, const std::string& command, bool check);

// Reads "#", one digit n and n length digits; returns the length. A bad marker or digit, or a
// length with a sign, throws Exception "Neplatná hlavička bloku dat\n" (in Windows-1250).
int32_t ReadBlockHeader(ILine& port);

// Reads and discards what arrives until the line has been quiet for LineQuietTime; false when
// bytes were still arriving after `within`.
bool DiscardUntilQuiet(ILine& port, std::chrono::milliseconds within);

// Purges both sides. When bytes were waiting, an answer that failed half-way may still be coming:
// then what arrives is discarded until the line has been quiet for LineQuietTime, for at most two
// of them, so that its tail is never read as the start of the next answer. A line with nothing
// waiting costs no wait.
void PurgeLine(ILine& port);

// The block transfer shared by the catalog and the download: progress window, purge, query,
// header, body in pieces of `pieceSize` bytes (each handed to `onPiece`), trailer byte. The line's
// cancel is looked at before every piece, and the line is told what the block still owes.
// `onLength` is told the announced length before the body is read.
void ReadBlock(ILine& port, IProgress& progress, const std::string& caption,
               const std::string& query, size_t pieceSize,
               const std::function<void(uint32_t length)>& onLength,
               const std::function<void(char* piece, size_t count)>& onPiece);

// The longest answer line taken. The instrument's own answers are a few dozen bytes (an
// error-queue entry is the longest); 64 KiB leaves room for any firmware's wording while a line
// that never ends can take neither all memory nor the program with it.
constexpr size_t MaxAnswerLine = 64 * 1024;
// An answer line must be complete within this many read time-outs of being asked for: its first
// byte may take one time-out to come, and the rest of any real answer follows in far less.
constexpr int AnswerLineTime = 2;

// One answer line up to "\n" (consumed, not returned). A line longer than MaxAnswerLine, or one
// still incomplete after AnswerLineTime read time-outs, purges the line and throws EProtocolFault
// AnswerTooLong or AnswerTooSlow; the rest of it is the caller's to wait out.
std::string ReadAnswer(ILine& port);

// The query of one line: the command without the check, then the answer line.
std::string Query(ILine& port, const std::string& command);

// The messages, as the operator sees them (in Windows-1250).
extern const char* const InvalidBlockHeaderMessage;
extern const char* const AnswerTooLongMessage;
extern const char* const AnswerTooSlowMessage;
