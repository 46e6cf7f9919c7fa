#pragma once
// Command lines, acknowledgements and definite-length blocks.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class TComPort;
class IProgress;

// Writes command + "\n". With `check`, reads one line: an empty line is success, any other text
// is thrown as Exception with exactly that line as its message.
void SendCommand(TComPort& port, const std::string& command, bool check);

// Reads "#", one digit n and n length digits; returns the length. A bad marker or digit, or a
// length with a sign, throws Exception "Neplatná hlavička bloku dat\n" (in Windows-1250).
int32_t ReadBlockHeader(TComPort& port);

// Purges both sides, then goes on discarding what arrives until the line has been quiet for a
// moment (at most the read time-out), so that the tail of an answer that failed half-way is never
// read as the start of the next one.
void PurgeLine(TComPort& port);

// The block transfer shared by the catalog and the download: progress window, purge, query,
// header, body in pieces of `pieceSize` bytes (each handed to `onPiece`), trailer byte.
// `onLength` is told the announced length before the body is read.
void ReadBlock(TComPort& port, IProgress& progress, const std::string& caption,
               const std::string& query, size_t pieceSize,
               const std::function<void(uint32_t length)>& onLength,
               const std::function<void(char* piece, size_t count)>& onPiece);

// The query of one line: the command without the check, then the answer up to "\n".
std::string Query(TComPort& port, const std::string& command);

// The block-header message, as the operator sees it.
extern const char* const InvalidBlockHeaderMessage;
