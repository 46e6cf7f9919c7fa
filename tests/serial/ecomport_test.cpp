// EComPort: the code and the fixed English reason of every failure, and the fallback for a code
// outside the table.

#include "serial/uComPort.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <utility>

namespace {

// Message is the whole text, number included, so a row fails on any change of wording and not just
// on a wrong code.
struct TCodeCase {
    int32_t Code;
    const char* Message;
};

class EComPortMessage : public testing::TestWithParam<TCodeCase> {};

TEST_P(EComPortMessage, CarriesCodeAndReason) {
    const EComPort e(GetParam().Code);
    EXPECT_EQ(e.ErrorCode, GetParam().Code);
    EXPECT_EQ(e.Message, GetParam().Message);
    // what() gives a C string, so the characters are compared; EXPECT_EQ would compare the two
    // addresses.
    EXPECT_STREQ(e.what(), GetParam().Message);
    // Seen through the base class, as the standard exception report sees it.
    const Exception& base = e;
    EXPECT_EQ(base.Message, GetParam().Message);
    // Throwing and catching by value copy the object, so both the code and the text have to
    // survive a copy.
    const EComPort copy = e;
    EXPECT_EQ(copy.ErrorCode, GetParam().Code);
    EXPECT_EQ(copy.Message, GetParam().Message);
}

// 9990 and 10000 sit just outside the table's ends, 9991 and 9999, where a range check off by one
// would show. 0 and -1 lie far from it, and the fallback text still carries the number, sign
// included.
INSTANTIATE_TEST_SUITE_P(
    Codes, EComPortMessage,
    testing::Values(TCodeCase{9991, "ComPort Error 9991: Can't get port handle"},
                    TCodeCase{9992, "ComPort Error 9992: Can't set port mask"},
                    TCodeCase{9993, "ComPort Error 9993: Can't setup port"},
                    TCodeCase{9994, "ComPort Error 9994: Can't set port timeouts"},
                    TCodeCase{9995, "ComPort Error 9995: Invalid parameters"},
                    TCodeCase{9996, "ComPort Error 9996: Read operation error"},
                    TCodeCase{9997, "ComPort Error 9997: Write operation error"},
                    TCodeCase{9998, "ComPort Error 9998: Read operation time out"},
                    TCodeCase{9999, "ComPort Error 9999: Write operation time out"},
                    TCodeCase{9990, "ComPort Error 9990: Unknown error"},
                    TCodeCase{10000, "ComPort Error 10000: Unknown error"},
                    TCodeCase{0, "ComPort Error 0: Unknown error"},
                    TCodeCase{-1, "ComPort Error -1: Unknown error"}));

// Each name stands for the code and the reason of what failed; the system's reason is a line of
// its own after the message, which stays as it is.
TEST(EComPortNamed, CodesAndTheSystemsReason) {
    const std::pair<TComPortError, int32_t> names[] = {
        {TComPortError::CantGetHandle, 9991},     {TComPortError::CantSetMask, 9992},
        {TComPortError::CantSetupPort, 9993},     {TComPortError::CantSetTimeouts, 9994},
        {TComPortError::InvalidParameters, 9995}, {TComPortError::ReadFailed, 9996},
        {TComPortError::WriteFailed, 9997},       {TComPortError::ReadTimedOut, 9998},
        {TComPortError::WriteTimedOut, 9999},
    };
    for (const auto& [name, code] : names) {
        const EComPort plain(name);
        EXPECT_EQ(plain.ErrorCode, code);
        EXPECT_EQ(plain.Message, EComPort(code).Message);
        EXPECT_EQ(plain.SystemError, 0);
        EXPECT_EQ(plain.MessageWithReason(), plain.Message);
    }
    const EComPort denied(TComPortError::CantGetHandle, EACCES);
    EXPECT_EQ(denied.Message, "ComPort Error 9991: Can't get port handle");
    EXPECT_EQ(denied.SystemError, EACCES);
    // The system's own words for its code: strerror's on POSIX, FormatMessage's on Windows.
    const std::string reason = PortSystemErrorText(EACCES);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(denied.MessageWithReason(),
              std::string("ComPort Error 9991: Can't get port handle\n") + reason);
    const EComPort copy = denied;
    EXPECT_EQ(copy.MessageWithReason(), denied.MessageWithReason());
}

// The return is the only way to pass: if throwing ended without a match, control would reach FAIL
// below.
TEST(EComPortCatch, IsCaughtAsException) {
    try {
        throw EComPort(9998);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "ComPort Error 9998: Read operation time out");
        return;
    }
    FAIL() << "EComPort was not caught as Exception";
}

} // namespace
