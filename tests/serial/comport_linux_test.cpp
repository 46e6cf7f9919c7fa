// The Linux backend's own behaviour: a write that is done only once the driver's output queue has
// drained, exclusive use against programs that do not lock, and the system's reason that a
// failed open carries.

#ifdef __linux__
#include "PortFixture.h"

#include "serial/OutputQueue.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A pseudo-terminal's output queue is always empty; this one stands in for a line whose bytes
// stay in the driver (CTS held off) until they are dropped, or leave it after a few looks.
std::atomic<int> Held{0};
std::atomic<int> LooksUntilSent{-1}; // -1: never sent
std::atomic<int> Looks{0};
std::atomic<int> Discards{0};

int FakePending(int) {
    if (++Looks == LooksUntilSent)
        Held = 0;
    return Held;
}
void FakeDiscard(int fd) {
    ++Discards;
    Held = 0;
    DriverOutputQueue().Discard(fd);
}

class TFakeOutputQueue {
public:
    explicit TFakeOutputQueue(int looksUntilSent)
        : Before(SetOutputQueue({FakePending, FakeDiscard})) {
        Held = 5;
        LooksUntilSent = looksUntilSent;
        Looks = 0;
        Discards = 0;
    }
    ~TFakeOutputQueue() { SetOutputQueue(Before); }
    TFakeOutputQueue(const TFakeOutputQueue&) = delete;
    TFakeOutputQueue& operator=(const TFakeOutputQueue&) = delete;

private:
    TOutputQueue Before;
};

using TComPortDrain = TPortTest;

TEST_F(TComPortDrain, WriteReturnsOnlyOnceTheQueueHasDrained) {
    OpenPort();
    TFakeOutputQueue line(5);
    WriteBytes(":INIT\n");
    EXPECT_EQ(Looks.load(), 5);
    EXPECT_EQ(Discards.load(), 0);
    EXPECT_EQ(Peer->Receive(6, 2000), ":INIT\n");
}

TEST_F(TComPortDrain, UndrainedWriteTimesOutAndIsDropped) {
    OpenPort();
    Port.WriteTimeout = 300;
    {
        TFakeOutputQueue line(-1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ErrorCodeOf([&] { Port.Write(":DATA:CLR\n", 10); }), 9999);
        const double took = MillisecondsSince(start);
        EXPECT_GE(took, 290.0);
        EXPECT_LT(took, 2000.0);
        // Dropped from the driver before the failure was reported, so that it cannot go out when
        // the line frees up.
        EXPECT_EQ(Discards.load(), 1);
        EXPECT_EQ(Held.load(), 0);
    }
    // The port is still usable.
    EXPECT_NE(Port.Handle, InvalidHandle);
    Peer->Receive(10, 100);
    WriteBytes("next");
    EXPECT_EQ(Peer->Receive(4, 2000), "next");
}

TEST_F(TComPortDrain, DeviceVanishingWhileDrainingIsAWriteError) {
    OpenPort();
    Port.WriteTimeout = 5000;
    TFakeOutputQueue line(-1);
    std::thread unplug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Peer->Vanish();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorCodeOf([&] { Port.Write("x", 1); }), 9997);
    unplug.join();
    EXPECT_LT(MillisecondsSince(start), 2000.0);
}

// errno of opening `path` read-write as a program that does not lock would (0: it opened), run
// as a user who is not root where the test runs as root, since root passes the exclusive mode.
int OpenErrorAsOtherUser(const std::string& path) {
    auto attempt = [&] {
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return errno;
        close(fd);
        return 0;
    };
    if (geteuid() != 0)
        return attempt();
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(255);
        _exit(attempt());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exclusive mode as the terminal holds it, read through a descriptor of our own.
int ExclusiveMode(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -errno;
    int exclusive = -1;
    if (ioctl(fd, TIOCGEXCL, &exclusive) != 0)
        exclusive = -errno;
    close(fd);
    return exclusive;
}

using TComPortExclusive = TPortTest;

TEST_F(TComPortExclusive, OthersThatDoNotLockCannotOpenWhileHeld) {
    const std::string path = Peer->DeviceName();
    // Let the other user reach the device at all, so that only the exclusive mode stops it.
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(OpenErrorAsOtherUser(path), 0);
    EXPECT_EQ(ExclusiveMode(path), 0);

    OpenPort();
    EXPECT_EQ(OpenErrorAsOtherUser(path), EBUSY);
    if (geteuid() == 0) { // only root gets past the mode to read it
        EXPECT_EQ(ExclusiveMode(path), 1);
    }
    // The lock still stops a program that locks, root included.
    TComPort second;
    try {
        second.Open(path);
        ADD_FAILURE() << "a second port opened the held device";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode, 9991);
        EXPECT_EQ(e.SystemError, EBUSY);
    }

    // Released with the port, although the line's other end still holds the terminal.
    Port.Close();
    EXPECT_EQ(ExclusiveMode(path), 0);
    EXPECT_EQ(OpenErrorAsOtherUser(path), 0);
}

struct TReasonCase {
    const char* Name;
    int32_t Code;
    int Error;
};

class TComPortOpenReason : public testing::TestWithParam<TReasonCase> {};

// Each failure of Open keeps the port's own message and adds why on a line of its own.
TEST_P(TComPortOpenReason, MessageThenTheSystemsReason) {
    const TReasonCase& c = GetParam();
    const std::string dir = testing::TempDir();
    const std::string file = dir + "varnik-reason-" + c.Name;
    std::string path;
    std::unique_ptr<TPtyMaster> pty;
    TComPort holder;
    if (c.Error == ENOENT) {
        path = file;
    } else if (c.Error == ENOTTY) {
        path = file;
        std::ofstream(path) << "x";
    } else if (c.Error == EBUSY) {
        pty = std::make_unique<TPtyMaster>();
        path = pty->SlavePath();
        holder.Open(path);
    } else {
        // No one's to read or write, the owner included: the case needs no other user.
        path = file;
        std::ofstream(path) << "x";
        ASSERT_EQ(chmod(path.c_str(), 0000), 0);
    }
    auto failure = [&] {
        TComPort port;
        try {
            port.Open(path);
        } catch (const EComPort& e) {
            return e;
        }
        return EComPort(0);
    };
    if (c.Error == EACCES && geteuid() == 0) {
        // Root may open anything: try it as a user who is not root.
        ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
        const pid_t child = fork();
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(255);
            const EComPort e = failure();
            _exit(e.ErrorCode == c.Code && e.SystemError == EACCES &&
                          e.MessageWithReason() ==
                              EComPort(c.Code).Message + "\n" + std::strerror(EACCES)
                      ? 0
                      : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
        const EComPort e = failure();
        EXPECT_EQ(e.ErrorCode, c.Code);
        EXPECT_EQ(e.Message, EComPort(c.Code).Message);
        EXPECT_EQ(e.SystemError, c.Error);
        EXPECT_EQ(e.MessageWithReason(), EComPort(c.Code).Message + "\n" + std::strerror(c.Error));
    }
    std::remove(file.c_str());
}

INSTANTIATE_TEST_SUITE_P(Failures, TComPortOpenReason,
                         testing::Values(TReasonCase{"Missing", 9991, ENOENT},
                                         TReasonCase{"Forbidden", 9991, EACCES},
                                         TReasonCase{"Busy", 9991, EBUSY},
                                         TReasonCase{"NotATerminal", 9993, ENOTTY}),
                         [](const testing::TestParamInfo<TReasonCase>& testInfo) {
                             return std::string(testInfo.param.Name);
                         });

} // namespace
#endif
