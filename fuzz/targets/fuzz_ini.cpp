// Fuzzes the INI reader with the input as the file's bytes. Checks ReadInteger against the text
// that ReadString gives, that the port settings written back read back as written whatever else
// the file held, and that a second write of the written file changes nothing (what the reader
// keeps, the writer writes in a form the reader keeps the same way).

#include "support/FuzzCheck.h"

#include "platform/Conversions.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

std::string Folder;

void RemoveFolder() {
    std::remove((Folder + "/varnik.ini").c_str());
    rmdir(Folder.c_str());
}

// A folder of our own, in memory where possible: every input is written and renamed twice.
const std::string& IniPath() {
    static const std::string path = [] {
        std::string pattern =
            (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/fuzz_ini.XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        Folder = pattern;
        std::atexit(RemoveFolder);
        return Folder + "/varnik.ini";
    }();
    return path;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = IniPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        FUZZ_CHECK(out.good());
    }
    try {
        TIniFile ini(path);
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

        TIniFile again(path);
        FUZZ_CHECK(again.ReadString("Port", "Name", "") == "COM3");
        FUZZ_CHECK(again.ReadInteger("Port", "Baudrate", 0) == 115200);
        again.UpdateFile();
        FUZZ_CHECK(FileText(path) == written);
    } catch (const Exception& e) {
        FUZZ_UNEXPECTED(e);
    }
    return 0;
}
