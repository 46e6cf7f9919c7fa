#pragma once
// What the exchange tests share: a port opened on a scripted peer, a progress window fake that
// records every call, and one set of trigger settings with every field off its default.

#include "support/ScriptedPeer.h"

#include "protocol/Progress.h"
#include "protocol/Trigger.h"
#include "protocol/varnik.h"
#include "serial/uComPort.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

// "Půběh", in Windows-1250.
inline const std::string ProgressText = "P\xF9"
                                        "b\xECh";

inline TTriggerSettings ExampleTrigger() {
    TTriggerSettings s;
    s.TriggerSource = tsIMM | tsTIM;
    s.Count = 100;
    s.Timer = 0.5f;
    s.ExtRising = 3;
    s.ExtFalling = 128;
    s.AlarmLow = 2.5f;
    s.AlarmHigh = 7.5f;
    s.AlarmTInt = 0.25f;
    return s;
}

class TRecordingProgress : public IProgress {
public:
    void Start(const std::string& caption, const std::string& text, int maximum) override {
        Calls.push_back("Start(" + caption + "," + text + "," + std::to_string(maximum) + ")");
    }
    void SetPosition(int position) override {
        Calls.push_back("SetPosition(" + std::to_string(position) + ")");
    }
    void SetRange(int position, int maximum) override {
        Calls.push_back("SetRange(" + std::to_string(position) + "," + std::to_string(maximum) +
                        ")");
    }
    void Close() override { Calls.push_back("Close"); }

    std::vector<std::string> Calls;
};

class TExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Port.Open(Peer.SlavePath());
        Port.Setup(460800, 8, 0, 0, false, true);
        // Long enough for a loaded machine, short enough for the time-out cases.
        Port.ReadTimeout = 1000;
    }

    // Sends bytes unasked and waits until the port has them waiting, so that a purge that
    // follows must meet them.
    void SendStale(const std::string& bytes) {
        Peer.Send(bytes);
        for (int i = 0; i < 200 && Port.InQueue() < bytes.size(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(Port.InQueue(), bytes.size());
    }

    // The error code of the port failure that `action` raises; 0 if it raises none.
    template <class F> int32_t PortErrorOf(F action) {
        try {
            action();
        } catch (const EComPort& e) {
            return e.ErrorCode;
        }
        return 0;
    }

    // The message of the Exception that `action` raises; fails the test if it raises none.
    template <class F> std::string MessageOf(F action) {
        try {
            action();
        } catch (const Exception& e) {
            return e.Message;
        }
        ADD_FAILURE() << "no exception";
        return {};
    }

    TScriptedPeer Peer;
    TComPort Port;
};
