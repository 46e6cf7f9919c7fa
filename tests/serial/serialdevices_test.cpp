// ListSerialDevices: which entries of a device folder (Linux) or of the serial-port list in the
// registry (Windows) count as serial devices, and their order.

#ifndef _WIN32
#include "serial/SerialDevices.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>

namespace {

namespace fs = std::filesystem;

// Builds a device list of its own for each test and compares what ListSerialDevices returns with
// an exact, ordered list. On Linux the list is a temporary folder of plain files and links, with a
// second folder standing in for the kernel's tty class; one test reads the machine's real folders
// instead. On Windows it is a registry key filled with values. SetUp makes the list and TearDown
// removes it, so no test sees another's entries.
class TSerialDevices : public testing::Test {
protected:
    void SetUp() override {
        Dev = fs::path(testing::TempDir()) / ("varnik-dev-" + std::to_string(getpid()));
        fs::remove_all(Dev);
        fs::create_directories(Dev / "serial" / "by-id");
    }
    void TearDown() override { fs::remove_all(Dev); }

    // The path must be relative: joining an absolute one would replace Dev and write outside the
    // folder.
    void Touch(const fs::path& path) { std::ofstream(Dev / path) << ""; }

    fs::path Dev;
};

TEST_F(TSerialDevices, ListsByIdLinksAndAdaptersSorted) {
    // The last five names are near misses that must be left out: no number, a letter for the
    // number, the bare "tty", lower case, and a disk.
    for (const char* name : {"ttyUSB1", "ttyACM0", "ttyUSB0", "ttyS0", "ttyS1", "ttyS", "ttySx",
                             "tty", "ttyusb2", "sda"})
        Touch(name);
    // The link and its target ttyUSB0 are both expected in the result, while the next link, whose
    // target does not exist, is not.
    fs::create_symlink(Dev / "ttyUSB0", Dev / "serial" / "by-id" / "usb-Maker_Adapter-if00");
    fs::create_symlink(Dev / "gone", Dev / "serial" / "by-id" / "usb-Unplugged-if00");
    // ttyS0 has a 16550A behind it (type 4); ttyS1 is the kernel's placeholder (type 0).
    const fs::path ttyClass = Dev / "class-tty";
    for (const auto& [name, type] : {std::pair{"ttyS0", "4\n"}, std::pair{"ttyS1", "0\n"}}) {
        fs::create_directories(ttyClass / name);
        std::ofstream(ttyClass / name / "type") << type;
    }
    const std::string d = Dev.string();
    const std::vector<std::string> expected = {d + "/serial/by-id/usb-Maker_Adapter-if00",
                                               d + "/ttyACM0", d + "/ttyS0", d + "/ttyUSB0",
                                               d + "/ttyUSB1"};
    EXPECT_EQ(ListSerialDevices(d, ttyClass.string()), expected);
}

TEST_F(TSerialDevices, WithoutTheTtyClassEveryBuiltInPortIsListed) {
    for (const char* name : {"ttyS1", "ttyS0", "ttyUSB0"})
        Touch(name);
    const std::string d = Dev.string();
    const std::vector<std::string> expected = {d + "/ttyS0", d + "/ttyS1", d + "/ttyUSB0"};
    // With no class folder there is no type to rule a port out, so ttyS1 is listed here though its
    // type 0 hid it above.
    EXPECT_EQ(ListSerialDevices(d, (Dev / "no-such-class").string()), expected);
}

TEST_F(TSerialDevices, ThisMachinesBuiltInPortsAreThoseWithAUart) {
    std::error_code ec;
    // With the error code given, a missing folder ends the loop at once instead of throwing, and
    // the test then passes without checking a port.
    for (fs::directory_iterator it("/sys/class/tty", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("ttyS", 0) != 0 || !fs::exists("/dev/" + name))
            continue;
        // Stays 0 when the type file cannot be opened, which counts as no UART.
        int type = 0;
        std::ifstream(it->path() / "type") >> type;
        const std::vector<std::string> devices = ListSerialDevices();
        // An exact count also catches a port listed twice.
        EXPECT_EQ(std::count(devices.begin(), devices.end(), "/dev/" + name), type != 0 ? 1 : 0)
            << name << " type " << type;
    }
}

TEST_F(TSerialDevices, NothingPresentIsAnEmptyList) {
    // The folder exists here but holds only the empty by-id folder; the next line asks for one
    // that does not exist.
    EXPECT_TRUE(ListSerialDevices(Dev.string()).empty());
    EXPECT_TRUE(ListSerialDevices((Dev / "missing").string()).empty());
}

} // namespace
#else
#include "serial/SerialDevices.h"

#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace {

// A serial-port list of the test's own, filled as drivers fill the system's.
class TSerialDevices : public testing::Test {
protected:
    void SetUp() override {
        // Creating a key under HKEY_LOCAL_MACHINE needs the rights to write there; without them
        // the assertion fails and the test body is not run.
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &Handle, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        RegCloseKey(Handle);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, Key.c_str());
    }
    void Port(const char* device, const std::string& name, DWORD type = REG_SZ) {
        ASSERT_EQ(RegSetValueExA(Handle, device, 0, type,
                                 reinterpret_cast<const BYTE*>(name.c_str()),
                                 static_cast<DWORD>(name.size() + 1)),
                  ERROR_SUCCESS);
    }

    std::string Key = "SOFTWARE\\VarnikTest\\SERIALCOMM-" + std::to_string(GetCurrentProcessId());
    HKEY Handle = nullptr;
};

TEST_F(TSerialDevices, ListsThePortsInTheOrderOfTheirNumbers) {
    Port("\\Device\\Serial0", "COM1");
    Port("\\Device\\VCP0", "COM12");
    Port("\\Device\\Serial1", "COM2");
    Port("\\Device\\BthModem0", "COM4");
    Port("\\Device\\Odd", "COM3", REG_BINARY); // not a name
    Port("\\Device\\Twice", "COM2");
    // Ordered by number, COM12 comes last, where plain text order would put it before COM2. COM2
    // was entered under two devices but is listed once.
    const std::vector<std::string> expected = {"COM1", "COM2", "COM4", "COM12"};
    EXPECT_EQ(ListSerialDevices(Key), expected);
}

TEST_F(TSerialDevices, NothingPresentIsAnEmptyList) {
    EXPECT_TRUE(ListSerialDevices(Key).empty());
    EXPECT_TRUE(ListSerialDevices(Key + "\\missing").empty());
}

} // namespace
#endif
