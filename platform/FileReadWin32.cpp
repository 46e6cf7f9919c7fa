// ReadRegularFile on Windows: the file system says what the path is; devices (COM1, CON) are not
// regular files.

#include "platform/FileRead.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

// The path is classified through std::filesystem before anything is opened, and the bytes then
// come from a C stream. ReadRegularFile collects them in chunks and closes the stream before it
// returns, while TInputFile keeps its stream in Handle until the destructor and throws through
// Fail. Both express errors as errno values.
TFileRead ReadRegularFile(const std::string& path, size_t maxBytes, std::string& text, int& error) {
    text.clear();
    error = 0;
    std::error_code code;
    const std::filesystem::path name(path);
    const auto status = std::filesystem::status(name, code);
    // Tested before `code`, because status may set an error for a missing path as well, and that
    // must come out as Missing rather than Failed.
    if (status.type() == std::filesystem::file_type::not_found)
        return TFileRead::Missing;
    if (code) {
        error = EACCES;
        return TFileRead::Failed;
    }
    if (status.type() != std::filesystem::file_type::regular)
        return TFileRead::NotAFile;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = errno;
        return error == ENOENT ? TFileRead::Missing : TFileRead::Failed;
    }
    TFileRead outcome = TFileRead::Read;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Checked before appending, so the text never exceeds the limit: with 5000 allowed, a
        // first chunk of 4096 fits, and a second of 905 would make 5001 and ends as TooLarge.
        if (text.size() + n > maxBytes) {
            outcome = TFileRead::TooLarge;
            break;
        }
        text.append(buffer, n);
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart. EIO stands in
    // when errno is 0, so Failed always carries a reason.
    if (outcome == TFileRead::Read && std::ferror(file)) {
        error = errno != 0 ? errno : EIO;
        outcome = TFileRead::Failed;
    }
    std::fclose(file);
    // Swapping with a temporary gives the memory back too, which clear need not do.
    if (outcome != TFileRead::Read)
        std::string().swap(text);
    return outcome;
}

#include "platform/Exception.h"
#include "platform/SystemError.h"

TInputFile::TInputFile(const std::string& path, const std::string& openError) : Path(path) {
    std::error_code code;
    const std::filesystem::path name(path);
    const auto status = std::filesystem::status(name, code);
    if (status.type() == std::filesystem::file_type::not_found)
        Fail(openError, SystemErrorText(ENOENT));
    if (code)
        Fail(openError, SystemErrorText(EACCES));
    if (status.type() != std::filesystem::file_type::regular)
        Fail(openError, NotRegularFile);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        Fail(openError, SystemErrorText(errno));
    Size_ = std::filesystem::file_size(name, code);
    Handle = file;
}

TInputFile::~TInputFile() {
    std::fclose(static_cast<FILE*>(Handle));
}

size_t TInputFile::Read(void* buffer, size_t count, const std::string& readError) {
    FILE* file = static_cast<FILE*>(Handle);
    const size_t n = std::fread(buffer, 1, count, file);
    // A short count alone is just the end of the file.
    if (n < count && std::ferror(file))
        Fail(readError, SystemErrorText(errno != 0 ? errno : EIO));
    return n;
}
