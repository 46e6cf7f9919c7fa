#include "files/OutputFile.h"

#include "platform/Exception.h"
#include "platform/SystemError.h"
#include "protocol/CsvWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

TOutputFile::TOutputFile(const std::string& fileName)
    : File(fileName, CsvCreateError), Block(BlockSize + ReserveMax) {}

void TOutputFile::Flush() {
    if (!Failed && Used > 0)
        Failed = std::fwrite(Block.data(), 1, Used, File.Stream()) != Used;
    Used = 0;
}

void TOutputFile::Put(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (Used >= BlockSize)
            Flush();
        const size_t piece = std::min(size, BlockSize + ReserveMax - Used);
        std::memcpy(Block.data() + Used, bytes, piece);
        Used += piece;
        bytes += piece;
        size -= piece;
    }
}

void TOutputFile::Commit() {
    Flush(); // a failure is reported by the commit
    try {
        File.Commit(CsvWriteError);
    } catch (const EFileError& error) {
        throw Exception(std::string(CsvWriteError) + "\n" + SystemErrorText(error.SystemError));
    }
}
