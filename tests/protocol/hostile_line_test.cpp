// The answer bounds on the real port: a hostile instrument on a pseudo-terminal that drips a byte
// every half second or floods without a line feed. The exchange fails with its message instead of
// hanging or eating memory, and once the instrument behaves again the next exchanges work.

#include "support/HostilePeer.h"

#include "protocol/CommandChannel.h"
#include "protocol/ErrorQueue.h"
#include "protocol/Progress.h"
#include "serial/uComPort.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using TSteady = std::chrono::steady_clock;
using namespace std::chrono_literals;

template <class F> std::string MessageOf(F action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message;
    }
    return "(nothing thrown)";
}

struct THostileCase {
    const char* Name;
    THostilePeer::TMode Mode;
    const char* Expected;
};

class HostileLine : public testing::TestWithParam<THostileCase> {};

TEST_P(HostileLine, ExchangeFailsWithItsMessageAndTheNextOneWorks) {
    const THostileCase& c = GetParam();
    THostilePeer peer(c.Mode, 500ms, "0,\"No error\"\n");
    TComPort port;
    port.Open(peer.SlavePath());
    port.Setup(460800, 8, 0, 0, false, true);
    port.ReadTimeout = 1000;
    TNullProgress progress;
    std::vector<std::string> lines;

    const auto start = TSteady::now();
    EXPECT_EQ(MessageOf([&] { ReadErrorQueue(port, progress, lines); }), c.Expected);
    const auto seconds = std::chrono::duration<double>(TSteady::now() - start).count();
    RecordProperty("seconds_to_error", std::to_string(seconds));
    // Only a guard against hanging: the bounds are a few seconds at this time-out.
    EXPECT_LT(seconds, 30);

    peer.Calm();
    EXPECT_NO_THROW(ReadErrorQueue(port, progress, lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(Query(port, ":SYST:ERR?"), "0,\"No error\"");
}

INSTANTIATE_TEST_SUITE_P(
    Peers, HostileLine,
    testing::Values(THostileCase{"Drip", THostilePeer::TMode::Drip, AnswerTooSlowMessage},
                    THostileCase{"Flood", THostilePeer::TMode::Flood, AnswerTooLongMessage}),
    [](const testing::TestParamInfo<THostileCase>& testInfo) {
        return std::string(testInfo.param.Name);
    });

} // namespace
