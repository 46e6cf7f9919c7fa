// The port's contract, part one: its initial state, opening (missing device, exclusive use,
// reopening) and the line settings as the other end of the line sees them.

#include "PortFixture.h"

#include <fstream>

namespace {

TEST(TComPortNew, IsClosedWithItsInitialSettings) {
    TComPort port;
    EXPECT_EQ(port.Handle, InvalidHandle);
    EXPECT_EQ(port.QueueSize, 1024);
    EXPECT_EQ(port.ReadTimeout, 10000u);
    EXPECT_EQ(port.WriteTimeout, 10000u);
    port.Close();
    EXPECT_EQ(port.Handle, InvalidHandle);
    EXPECT_EQ(port.InQueue(), 0u);
    EXPECT_FALSE(port.Purge(true, true));
}

TEST(TComPortNew, ReadsAndWritesFailWhileClosed) {
    TComPort port;
    char byte = 0;
    EXPECT_EQ(ErrorCodeOf([&] { port.Read(&byte, 1); }), 9996);
    EXPECT_EQ(ErrorCodeOf([&] { port.Write(&byte, 1); }), 9997);
    EXPECT_EQ(ErrorCodeOf([&] { port.Setup(9600, 8, 0, 0, false, true); }), 9995);
}

TEST(TComPortOpen, MissingDeviceFailsWith9991AndStaysClosed) {
    for (const std::string& name : {MissingDeviceName(), std::string()}) {
        TComPort port;
        try {
            port.Open(name);
            ADD_FAILURE() << "Open(\"" << name << "\") succeeded";
        } catch (const EComPort& e) {
            EXPECT_EQ(e.ErrorCode, 9991);
            EXPECT_EQ(e.Message, "ComPort Error 9991: Can't get port handle");
        }
        EXPECT_EQ(port.Handle, InvalidHandle) << name;
    }
}

using TComPortOpenTest = TPortTest;

TEST_F(TComPortOpenTest, SecondPortOnTheSameDeviceFailsWith9991) {
    if (UnderWine())
        GTEST_SKIP() << "Wine does not enforce the share mode on serial devices";
    OpenPort();
    TComPort second;
    EXPECT_EQ(ErrorCodeOf([&] { second.Open(Peer->DeviceName()); }), 9991);
    EXPECT_EQ(second.Handle, InvalidHandle);

    // The first port is not disturbed, and the device is free again once it closes.
    WriteBytes("ping");
    EXPECT_EQ(Peer->Receive(4, 2000), "ping");
    Port.Close();
    EXPECT_EQ(Port.Handle, InvalidHandle);
    second.Open(Peer->DeviceName());
    EXPECT_NE(second.Handle, InvalidHandle);
}

TEST_F(TComPortOpenTest, OpenWhileOpenReleasesTheDeviceFirst) {
    OpenPort();
    Port.Open(Peer->DeviceName());
    EXPECT_NE(Port.Handle, InvalidHandle);
    Port.Setup(460800, 8, 0, 0, false, true);
    Peer->Send("abc");
    EXPECT_EQ(ReadBytes(3), "abc");
    WriteBytes("xyz");
    EXPECT_EQ(Peer->Receive(3, 2000), "xyz");
}

TEST_F(TComPortOpenTest, OpeningAMissingDeviceClosesTheOpenOne) {
    OpenPort();
    EXPECT_EQ(ErrorCodeOf([&] { Port.Open(MissingDeviceName()); }), 9991);
    EXPECT_EQ(Port.Handle, InvalidHandle);
    TComPort other;
    other.Open(Peer->DeviceName()); // the earlier device was released
}

TEST_F(TComPortOpenTest, DestroyingThePortReleasesTheDevice) {
    {
        TComPort first;
        first.Open(Peer->DeviceName());
    }
    Port.Open(Peer->DeviceName());
    EXPECT_NE(Port.Handle, InvalidHandle);
}

#ifndef _WIN32
// On Linux there is no mask to set; what cannot be set up (not a terminal) is 9993, and, as on
// Windows, the device then stays open for the caller to close.
TEST(TComPortOpenLinux, NonTerminalFailsWith9993AndStaysOpen) {
    const std::string path = testing::TempDir() + "varnik-not-a-tty";
    std::ofstream(path) << "x";
    TComPort port;
    EXPECT_EQ(ErrorCodeOf([&] { port.Open(path); }), 9993);
    EXPECT_NE(port.Handle, InvalidHandle);
    port.Close();
    EXPECT_EQ(port.Handle, InvalidHandle);
    std::remove(path.c_str());
}
#endif

// What the other end sees after Setup.
struct TSetupCase {
    const char* Name;
    uint32_t BaudRate;
    uint8_t DataBits, Parity, StopBits;
    bool XonXoff, RtsCts;
    TLineSettings Expected;
    const char* WineAccepts = nullptr; // why Wine's SetCommState does not do this
};

class TComPortSetup : public TPortTest, public testing::WithParamInterface<TSetupCase> {};

TEST_P(TComPortSetup, LineShowsTheSettings) {
    const TSetupCase& c = GetParam();
    if (UnderWine() && c.WineAccepts)
        GTEST_SKIP() << c.WineAccepts;
    Port.Open(Peer->DeviceName());
    Port.Setup(c.BaudRate, c.DataBits, c.Parity, c.StopBits, c.XonXoff, c.RtsCts);
    const TLineSettings got = Peer->LineSettings();
    EXPECT_EQ(got.BaudRate, c.Expected.BaudRate);
    EXPECT_EQ(got.DataBits, c.Expected.DataBits);
    EXPECT_EQ(got.Parity, c.Expected.Parity);
    if (c.Expected.Parity) {
        EXPECT_EQ(got.OddParity, c.Expected.OddParity);
    }
    EXPECT_EQ(got.TwoStopBits, c.Expected.TwoStopBits);
    EXPECT_EQ(got.RtsCts, c.Expected.RtsCts);
    EXPECT_EQ(got.XonXoff, c.Expected.XonXoff);
}

// clang-format off
const TSetupCase SetupCases[] = {
    // Name, rate, data bits, parity, stop bits, XON/XOFF, RTS/CTS; expected: rate, data bits,
    // parity, odd, two stop bits, RTS/CTS, XON/XOFF.
    {"Program9600",     9600,   8, 0, 0, false, true,  {9600,   8, false, false, false, true,  false}},
    {"Program460800",   460800, 8, 0, 0, false, true,  {460800, 8, false, false, false, true,  false}},
    {"OddRate250000",   250000, 8, 0, 0, false, true,  {250000, 8, false, false, false, true,  false},
     "Wine sets 38400 for a rate without a B constant"},
    {"TwoStopBits",     57600,  8, 0, 2, false, true,  {57600,  8, false, false, true,  true,  false}},
    {"XonXoffNoRtsCts", 115200, 8, 0, 0, true,  false, {115200, 8, false, false, false, false, true}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Settings, TComPortSetup, testing::ValuesIn(SetupCases),
                         [](const testing::TestParamInfo<TSetupCase>& testInfo) {
                             return std::string(testInfo.param.Name);
                         });

TEST_F(TComPortOpenTest, SetupCanBeRepeated) {
    // From a rate without a B constant back to a standard one, and on to another.
    OpenPort(250000);
    Port.Setup(115200, 8, 0, 0, false, true);
    EXPECT_EQ(Peer->LineSettings().BaudRate, 115200u);
    Port.Setup(9600, 8, 0, 0, true, false);
    EXPECT_EQ(Peer->LineSettings().BaudRate, 9600u);
    EXPECT_TRUE(Peer->LineSettings().XonXoff);
    EXPECT_FALSE(Peer->LineSettings().RtsCts);
    Peer->Send("after");
    EXPECT_EQ(ReadBytes(5), "after");
}

struct TRefusedCase {
    const char* Name;
    uint32_t BaudRate;
    uint8_t DataBits, Parity, StopBits;
    const char* WineAccepts = nullptr; // why Wine's SetCommState lets this through
};

class TComPortSetupRefused : public TPortTest, public testing::WithParamInterface<TRefusedCase> {};

TEST_P(TComPortSetupRefused, FailsWith9995AndKeepsThePortOpen) {
    const TRefusedCase& c = GetParam();
    if (UnderWine() && c.WineAccepts)
        GTEST_SKIP() << c.WineAccepts;
    OpenPort(9600);
    EXPECT_EQ(
        ErrorCodeOf([&] { Port.Setup(c.BaudRate, c.DataBits, c.Parity, c.StopBits, false, true); }),
        9995);
    EXPECT_NE(Port.Handle, InvalidHandle);
    Port.Setup(9600, 8, 0, 0, false, true);
    Peer->Send("ok");
    EXPECT_EQ(ReadBytes(2), "ok");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TComPortSetupRefused,
    testing::Values(TRefusedCase{"NineDataBits", 9600, 9, 0, 0},
                    TRefusedCase{"FourDataBits", 9600, 4, 0, 0},
                    TRefusedCase{"ParityCode5", 9600, 8, 5, 0},
                    TRefusedCase{"StopBitsCode3", 9600, 8, 0, 3},
                    TRefusedCase{"OneAndHalfStopWith8Data", 9600, 8, 0, 1,
                                 "Wine accepts 1.5 stop bits with 8 data bits"},
                    TRefusedCase{"ZeroBaud", 0, 8, 0, 0},
                    // The int of the settings at -1: a pseudo-terminal would take any rate.
                    TRefusedCase{"NegativeBaud", 0xFFFFFFFFu, 8, 0, 0},
                    TRefusedCase{"JustPastTheIntRange", 0x80000000u, 8, 0, 0}),
    [](const testing::TestParamInfo<TRefusedCase>& testInfo) {
        return std::string(testInfo.param.Name);
    });

#ifndef _WIN32
// A pseudo-terminal keeps 8 data bits and no parity whatever it is told, and still reports
// success: the read-back after setting is what catches a driver that applied only part of it.
class TComPortSetupPartlyApplied : public TPortTest,
                                   public testing::WithParamInterface<TRefusedCase> {};

TEST_P(TComPortSetupPartlyApplied, FailsWith9995) {
    const TRefusedCase& c = GetParam();
    OpenPort(9600);
    EXPECT_EQ(
        ErrorCodeOf([&] { Port.Setup(c.BaudRate, c.DataBits, c.Parity, c.StopBits, false, true); }),
        9995);
    EXPECT_NE(Port.Handle, InvalidHandle);
}

INSTANTIATE_TEST_SUITE_P(PtyIgnores, TComPortSetupPartlyApplied,
                         testing::Values(TRefusedCase{"SevenDataBits", 9600, 7, 0, 0},
                                         TRefusedCase{"EvenParity", 9600, 8, 2, 0},
                                         TRefusedCase{"OddParity", 9600, 8, 1, 0},
                                         TRefusedCase{"MarkParity", 9600, 8, 3, 0},
                                         TRefusedCase{"FiveDataOneAndHalfStop", 9600, 5, 0, 1}),
                         [](const testing::TestParamInfo<TRefusedCase>& testInfo) {
                             return std::string(testInfo.param.Name);
                         });
#endif

} // namespace
