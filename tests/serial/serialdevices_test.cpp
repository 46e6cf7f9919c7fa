// ListSerialDevices: which entries of a device folder count as serial devices, and their order.

#ifndef _WIN32
#include "serial/SerialDevices.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Plain empty files stand in for devices, so entries are chosen here by name and link alone and no
// hardware is needed. The process id in the folder's name keeps test processes running side by
// side apart.
class TSerialDevices : public testing::Test {
protected:
    void SetUp() override {
        Dev = fs::path(testing::TempDir()) / ("varnik-dev-" + std::to_string(getpid()));
        // Process ids are reused, so a folder left by an aborted run could otherwise add entries.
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
    // The target "gone" is never created; a dangling link must be left out of the list.
    fs::create_symlink(Dev / "gone", Dev / "serial" / "by-id" / "usb-Unplugged-if00");
    const std::string d = Dev.string();
    // ttyUSB0 appears twice, through its link and under its own name: the list does not merge
    // them.
    const std::vector<std::string> expected = {d + "/serial/by-id/usb-Maker_Adapter-if00",
                                               d + "/ttyACM0", d + "/ttyUSB0", d + "/ttyUSB1"};
    EXPECT_EQ(ListSerialDevices(d), expected);
}

TEST_F(TSerialDevices, NothingPresentIsAnEmptyList) {
    EXPECT_TRUE(ListSerialDevices(Dev.string()).empty());
    // A folder that does not exist gives an empty list too, not an exception.
    EXPECT_TRUE(ListSerialDevices((Dev / "missing").string()).empty());
}

} // namespace
#endif
