// ListSerialDevices: which entries of a device folder (Linux) or of the serial-port list in the
// registry (Windows) count as serial devices, and their order.

#ifndef _WIN32
#include "serial/SerialDevices.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class TSerialDevices : public testing::Test {
protected:
    void SetUp() override {
        Dev = fs::path(testing::TempDir()) / ("varnik-dev-" + std::to_string(getpid()));
        fs::remove_all(Dev);
        fs::create_directories(Dev / "serial" / "by-id");
    }
    void TearDown() override { fs::remove_all(Dev); }

    void Touch(const fs::path& path) { std::ofstream(Dev / path) << ""; }

    fs::path Dev;
};

TEST_F(TSerialDevices, ListsByIdLinksAndAdaptersSorted) {
    for (const char* name : {"ttyUSB1", "ttyACM0", "ttyUSB0", "ttyS0", "tty", "ttyusb2", "sda"})
        Touch(name);
    fs::create_symlink(Dev / "ttyUSB0", Dev / "serial" / "by-id" / "usb-Maker_Adapter-if00");
    fs::create_symlink(Dev / "gone", Dev / "serial" / "by-id" / "usb-Unplugged-if00");
    const std::string d = Dev.string();
    const std::vector<std::string> expected = {d + "/serial/by-id/usb-Maker_Adapter-if00",
                                               d + "/ttyACM0", d + "/ttyUSB0", d + "/ttyUSB1"};
    EXPECT_EQ(ListSerialDevices(d), expected);
}

TEST_F(TSerialDevices, NothingPresentIsAnEmptyList) {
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
    const std::vector<std::string> expected = {"COM1", "COM2", "COM4", "COM12"};
    EXPECT_EQ(ListSerialDevices(Key), expected);
}

TEST_F(TSerialDevices, NothingPresentIsAnEmptyList) {
    EXPECT_TRUE(ListSerialDevices(Key).empty());
    EXPECT_TRUE(ListSerialDevices(Key + "\\missing").empty());
}

} // namespace
#endif
