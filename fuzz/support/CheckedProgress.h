#pragma once
// A progress window stand-in that checks how an exchange drives it: opened once, every update
// while open, positions never going back, and closed exactly once however the exchange ends.

#include "FuzzCheck.h"

#include "protocol/Progress.h"

#include <functional>
#include <string>

class TCheckedProgress : public IProgress {
public:
    void Start(const std::string&, const std::string&, int maximum) override {
        FUZZ_CHECK(Starts == 0);
        FUZZ_CHECK(maximum > 0);
        ++Starts;
        Open = true;
    }
    void SetPosition(int position) override {
        FUZZ_CHECK(Open);
        FUZZ_CHECK(position >= Position);
        Position = position;
        if (OnPosition)
            OnPosition(position);
    }
    void SetRange(int position, int maximum) override {
        FUZZ_CHECK(Open);
        FUZZ_CHECK(position >= 0 && maximum >= 0);
        Position = position;
        ++Ranges;
        if (OnRange)
            OnRange(maximum);
    }
    void Close() override {
        FUZZ_CHECK(Open);
        Open = false;
        ++Closes;
    }

    // To be called when the exchange has returned or thrown.
    void CheckFinished() const { FUZZ_CHECK(Starts == 1 && Closes == 1 && !Open); }

    std::function<void(int maximum)> OnRange;
    std::function<void(int position)> OnPosition;
    int Ranges = 0;

private:
    int Starts = 0, Closes = 0, Position = 0;
    bool Open = false;
};
