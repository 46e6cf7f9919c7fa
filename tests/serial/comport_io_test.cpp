// The port's contract, part two: reads and writes through a line, their time-outs, a vanished
// device, a stalled writer, Purge and InQueue.

#include "PortFixture.h"

#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace {

// CPU time this process has used, in milliseconds: a wait that spins shows up here.
double ProcessCpuMs() {
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ms = [](const FILETIME& t) {
        // A FILETIME counts units of 100 nanoseconds in two 32-bit halves, and 10,000 of them make
        // a millisecond: 156,250 units are 15.625 ms.
        return ((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0;
    };
    return ms(kernel) + ms(user);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // One second and 250,000 microseconds come to 1250 ms.
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
#endif
}

using TComPortIo = TPortTest;

TEST_F(TComPortIo, AllByteValuesBothWays) {
    OpenPort();
    // Each value occurs twice, 512 bytes in all. Control characters are among them, so a line that
    // translated or swallowed any would show here.
    const std::string bytes = AllByteValues() + AllByteValues();
    WriteBytes(bytes);
    EXPECT_EQ(Peer->Receive(bytes.size(), 2000), bytes);
    Peer->Send(bytes);
    EXPECT_EQ(ReadBytes(static_cast<uint32_t>(bytes.size())), bytes);
}

TEST_F(TComPortIo, ReadReturnsOnlyWhenAllBytesHaveArrived) {
    OpenPort();
    // Longer than the three pauses of 50 ms together, so the read can end only by getting its six
    // bytes.
    Port.ReadTimeout = 3000;
    std::thread sender([&] {
        for (const char* piece : {"ab", "cde", "f"}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            Peer->Send(piece);
        }
    });
    std::string got(6, '\0');
    const uint32_t n = Port.Read(got.data(), 6);
    // The thread is joined before the checks, as destroying a running one would end the program.
    sender.join();
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(got, "abcdef");
}

TEST_F(TComPortIo, ZeroByteReadAndWriteReturnAtOnce) {
    OpenPort();
    Port.ReadTimeout = 5000;
    Port.WriteTimeout = 5000;
    const auto start = std::chrono::steady_clock::now();
    char byte = 0;
    EXPECT_EQ(Port.Read(&byte, 0), 0u);
    EXPECT_EQ(Port.Write(&byte, 0), 0u);
    // The time-outs are 5 seconds, so a call that waited for one would miss this limit clearly.
    EXPECT_LT(MillisecondsSince(start), 1000.0);
    // Nothing went out, and a zero-byte read consumed nothing.
    Peer->Send("q");
    ASSERT_TRUE(WaitForInQueue(1));
    // This time a byte is waiting, and the empty read must leave it for the next one.
    EXPECT_EQ(Port.Read(&byte, 0), 0u);
    EXPECT_EQ(ReadBytes(1), "q");
    EXPECT_EQ(Peer->Receive(1, 100), "");
}

TEST_F(TComPortIo, ReadTimesOutWith9998AndThePortStaysUsable) {
    OpenPort();
    Peer->Send("123");
    std::string buffer(10, '\0');
    const auto start = std::chrono::steady_clock::now();
    const double cpuBefore = ProcessCpuMs();
    EXPECT_EQ(ErrorCodeOf([&] { Port.Read(buffer.data(), 10); }), 9998);
    const double elapsed = MillisecondsSince(start);
    // The time-out is 200 ms, and 20 ms are allowed for coarse timers.
    EXPECT_GE(elapsed, 180.0);
    EXPECT_LT(elapsed, 3000.0);
    EXPECT_LT(ProcessCpuMs() - cpuBefore, 100.0) << "the wait spun the CPU";

    EXPECT_NE(Port.Handle, InvalidHandle);
    // The three bytes went with the aborted read; what comes next is read normally.
    Peer->Send("4567");
    // Getting "4567" and not "1234" shows that the first three bytes did not come back.
    EXPECT_EQ(ReadBytes(4), "4567");
    WriteBytes("still");
    EXPECT_EQ(Peer->Receive(5, 2000), "still");
}

TEST_F(TComPortIo, VanishedDeviceFailsAtOnce) {
    OpenPort();
    Port.ReadTimeout = 5000;
    Port.WriteTimeout = 5000;
    Peer->Vanish();
    char byte = 0;
    auto start = std::chrono::steady_clock::now();
    // A lost device has its own codes, 9996 for reading and 9997 for writing, apart from the
    // time-outs 9998 and 9999.
    EXPECT_EQ(ErrorCodeOf([&] { Port.Read(&byte, 1); }), 9996);
    EXPECT_LT(MillisecondsSince(start), 1000.0) << "waited out the time-out";
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorCodeOf([&] { Port.Write("x", 1); }), 9997);
    EXPECT_LT(MillisecondsSince(start), 1000.0) << "waited out the time-out";
    // Still open: the program closes it when the operator disconnects.
    EXPECT_NE(Port.Handle, InvalidHandle);
    Port.Close();
    EXPECT_EQ(Port.Handle, InvalidHandle);
}

TEST_F(TComPortIo, DeviceVanishingDuringAReadEndsIt) {
    OpenPort();
    Port.ReadTimeout = 5000;
    std::thread unplug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // By now the read should be waiting, so this tests waking it up, not a check made on
        // entry.
        Peer->Vanish();
    });
    const auto start = std::chrono::steady_clock::now();
    const double cpuBefore = ProcessCpuMs();
    char buffer[4];
    // The code is kept in a variable so that the thread can be joined before anything is checked.
    const int32_t code = ErrorCodeOf([&] { Port.Read(buffer, 4); });
    const double elapsed = MillisecondsSince(start);
    unplug.join();
    EXPECT_EQ(code, 9996);
    EXPECT_LT(elapsed, 2000.0) << "waited out the time-out";
    EXPECT_LT(ProcessCpuMs() - cpuBefore, 200.0) << "the wait spun the CPU";
}

TEST_F(TComPortIo, StalledLineTimesOutWith9999) {
    OpenPort();
    Port.WriteTimeout = 300;
    // Nobody reads the other end, so the line fills (about 14 KB on a pseudo-terminal).
    const std::string block(256 * 1024, 'w');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorCodeOf([&] { Port.Write(block.data(), static_cast<uint32_t>(block.size())); }),
              9999);
    const double elapsed = MillisecondsSince(start);
    // The limit is 300 ms less a tenth for coarse timers.
    EXPECT_GE(elapsed, 270.0);
    EXPECT_LT(elapsed, 5000.0);
    EXPECT_NE(Port.Handle, InvalidHandle);

    // Once the line drains, the port writes again.
    const std::string stalled = Peer->Receive(block.size(), 300);
    // Asking for the whole block takes out everything that got through. Less than 256 KB of it
    // shows that the write really stopped part of the way.
    EXPECT_LT(stalled.size(), block.size());
    Port.WriteTimeout = 2000;
    WriteBytes("next");
    // Leftovers of the failed block would arrive first, as a run of "w".
    EXPECT_EQ(Peer->Receive(4, 2000), "next");
}

TEST_F(TComPortIo, ClosingAStalledPortDoesNotHang) {
    OpenPort();
    const std::string block(256 * 1024, 'w');
    EXPECT_EQ(ErrorCodeOf([&] { Port.Write(block.data(), static_cast<uint32_t>(block.size())); }),
              9999);
    const auto start = std::chrono::steady_clock::now();
    // Bytes of the failed write may still be in the line with nobody reading them, so a close that
    // waited for them to leave would hang.
    Port.Close();
    EXPECT_LT(MillisecondsSince(start), 1000.0);
    EXPECT_EQ(Port.Handle, InvalidHandle);
}

TEST_F(TComPortIo, InQueueCountsEveryByteNotYetRead) {
    OpenPort();
    EXPECT_EQ(Port.InQueue(), 0u);
    const std::string bytes = AllByteValues();
    Peer->Send(bytes.substr(0, 100));
    ASSERT_TRUE(WaitForInQueue(100));
    // The wait ends at 100 or more, so the exact count is checked separately.
    EXPECT_EQ(Port.InQueue(), 100u);
    EXPECT_EQ(ReadBytes(10), bytes.substr(0, 10));
    EXPECT_EQ(Port.InQueue(), 90u);
    Peer->Send(bytes.substr(100, 50));
    // The 90 bytes left and the 50 new ones make 140.
    ASSERT_TRUE(WaitForInQueue(140));
    EXPECT_EQ(Port.InQueue(), 140u);
    // Bytes 10 to 149 come out in one piece, so the older ones must be handed over before the
    // newer.
    EXPECT_EQ(ReadBytes(140), bytes.substr(10, 140));
    EXPECT_EQ(Port.InQueue(), 0u);
}

TEST_F(TComPortIo, PurgeReceiveDropsEverythingWaiting) {
    OpenPort();
    Peer->Send(std::string(100, 'o'));
    ASSERT_TRUE(WaitForInQueue(100));
    EXPECT_EQ(ReadBytes(10), std::string(10, 'o')); // the rest may sit in the port's read-ahead
    EXPECT_TRUE(Port.Purge(true, false));
    EXPECT_EQ(Port.InQueue(), 0u);
    char byte = 0;
    // A count of 0 alone could hide bytes that are still held. A read that times out shows that
    // they are gone.
    EXPECT_EQ(ErrorCodeOf([&] { Port.Read(&byte, 1); }), 9998);
    Peer->Send("N");
    EXPECT_EQ(ReadBytes(1), "N");
}

TEST_F(TComPortIo, PurgeOfNeitherSideChangesNothing) {
    OpenPort();
    Peer->Send("0123456789");
    ASSERT_TRUE(WaitForInQueue(10));
    EXPECT_EQ(ReadBytes(2), "01");
    EXPECT_TRUE(Port.Purge(false, false));
    // Two of the ten bytes were read and the other eight must survive, wherever the port holds
    // them.
    EXPECT_EQ(Port.InQueue(), 8u);
    EXPECT_EQ(ReadBytes(8), "23456789");
}

TEST_F(TComPortIo, PurgeTransmitLeavesReceivedBytes) {
    OpenPort();
    Peer->Send("keep");
    ASSERT_TRUE(WaitForInQueue(4));
    // Purging the sending side must not touch what has already arrived.
    EXPECT_TRUE(Port.Purge(false, true));
    EXPECT_EQ(ReadBytes(4), "keep");
}

} // namespace
