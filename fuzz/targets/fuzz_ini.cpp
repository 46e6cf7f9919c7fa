// Fuzzes the INI reader on a real path. The input is the file's bytes, unless its first byte is
// one of these, which choose what stands at the path:
//   0x01  a symbolic link to a file of the remaining bytes
//   0x02  the remaining bytes after the next one (a signed offset), extended by a hole to the
//         size limit plus that offset, so the bound is crossed both ways without huge inputs
//   0x03  a FIFO that nobody writes to
//   0x04  a folder
// Checks ReadInteger against the text that ReadString gives, that the port settings written back
// read back as written whatever else the file held, that a second write of the written file
// changes nothing, that a link stays a link to the file written, and that whatever is no settings
// file is unreadable, never blocks, gives the defaults, and stays as it was.

#include "support/FuzzCheck.h"

#include "platform/Conversions.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The reader's size bound, scaled down so that files on either side of it stay small and every
// input runs fast; the bound's logic is the same at any size.
constexpr size_t SizeLimit = 4096;

std::string Folder;

void RemoveFolder() {
    std::error_code ignored;
    fs::remove_all(Folder, ignored);
}

// A folder of our own, in memory where possible: every input is written and renamed twice.
const std::string& FolderPath() {
    static const std::string path = [] {
        std::string pattern =
            (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/fuzz_ini.XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        Folder = pattern;
        std::atexit(RemoveFolder);
        return Folder;
    }();
    return path;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(fs::file_size(path), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    FUZZ_CHECK(in.gcount() == static_cast<std::streamsize>(text.size()));
    return text;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_CHECK(out.good());
}

// A settings file: read, the port keys written back, read again, written again unchanged.
void CheckSettingsFile(const std::string& path) {
    TIniFile ini(path, SizeLimit);
    FUZZ_CHECK(!ini.Unreadable());
    const std::string rate = ini.ReadString("Port", "Baudrate", "none");
    int expected = 0;
    if (!TryStrToInt(rate, expected))
        expected = -1;
    FUZZ_CHECK(ini.ReadInteger("Port", "Baudrate", -1) == expected);
    (void)ini.ReadString("Port", "Name", "COM1");

    ini.WriteString("Port", "Name", "COM3");
    ini.WriteInteger("Port", "Baudrate", 115200);
    ini.UpdateFile();
    const std::string written = FileText(path);
    FUZZ_CHECK(written == ini.Text());

    TIniFile again(path, SizeLimit);
    if (written.size() > SizeLimit) {
        // The keys added took it past the limit: too large now, and left alone.
        FUZZ_CHECK(again.Problem() == TIniFile::TProblem::TooLarge);
        return;
    }
    FUZZ_CHECK(again.ReadString("Port", "Name", "") == "COM3");
    FUZZ_CHECK(again.ReadInteger("Port", "Baudrate", 0) == 115200);
    again.UpdateFile();
    FUZZ_CHECK(FileText(path) == written);
}

// Not a settings file: unreadable, the defaults, and a write refused or never tried.
void CheckUnreadable(const std::string& path, TIniFile::TProblem problem) {
    TIniFile ini(path, SizeLimit);
    FUZZ_CHECK(ini.Unreadable());
    FUZZ_CHECK(ini.Problem() == problem);
    FUZZ_CHECK(ini.ReadString("Port", "Name", "COM1") == "COM1");
    FUZZ_CHECK(ini.ReadInteger("Port", "Baudrate", 460800) == 460800);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = FolderPath();
    const std::string path = folder + "/varnik.ini";
    const std::string real = folder + "/real.ini";
    std::error_code ignored;
    fs::remove_all(path, ignored);
    fs::remove(real, ignored);

    const uint8_t mode = size > 0 && data[0] >= 1 && data[0] <= 4 ? data[0] : 0;
    try {
        switch (mode) {
        case 0:
            WriteFile(path, data, size);
            CheckSettingsFile(path);
            break;
        case 1: {
            WriteFile(real, data + 1, size - 1);
            fs::create_symlink("real.ini", path);
            CheckSettingsFile(path);
            FUZZ_CHECK(fs::is_symlink(path));
            FUZZ_CHECK(FileText(real) == FileText(path));
            break;
        }
        case 2: {
            const int offset = size > 1 ? static_cast<int8_t>(data[1]) : 0;
            const size_t skip = size > 1 ? 2 : 1;
            WriteFile(path, data + skip, size - skip);
            const uintmax_t length =
                static_cast<uintmax_t>(static_cast<long long>(SizeLimit) + offset);
            if (fs::file_size(path) > length)
                break; // the input alone is past the length; nothing to learn
            fs::resize_file(path, length);
            if (length > SizeLimit) {
                CheckUnreadable(path, TIniFile::TProblem::TooLarge);
                FUZZ_CHECK(fs::file_size(path) == length);
            } else {
                CheckSettingsFile(path);
            }
            break;
        }
        case 3: {
            FUZZ_CHECK(mkfifo(path.c_str(), 0644) == 0);
            CheckUnreadable(path, TIniFile::TProblem::NotAFile);
            // Writing it is refused at once: no reader, so nothing can go out.
            TIniFile ini(path, SizeLimit);
            ini.WriteString("Port", "Name", "COM3");
            bool refused = false;
            try {
                ini.UpdateFile();
            } catch (const Exception&) {
                refused = true;
            }
            FUZZ_CHECK(refused);
            FUZZ_CHECK(fs::is_fifo(path));
            break;
        }
        case 4:
            fs::create_directory(path);
            CheckUnreadable(path, TIniFile::TProblem::NotAFile);
            break;
        }
    } catch (const Exception& e) {
        FUZZ_UNEXPECTED(e);
    }
    return 0;
}
