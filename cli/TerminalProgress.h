#pragma once
// The progress window of a terminal: one line on standard error, redrawn in place, with the
// caption, a bar, the percentage, the rate in bytes per second and the time left.

#include "protocol/Progress.h"

#include <chrono>
#include <cstdio>
#include <string>

class TTerminalProgress : public IProgress {
public:
    using TClock = std::chrono::steady_clock;

    // Draws to `out`, `columns` wide; `now` is the clock (replaced in tests).
    explicit TTerminalProgress(FILE* out, int columns, TClock::time_point (*now)() = &TClock::now);

    void Start(const std::string& caption, const std::string& text, int maximum) override;
    void SetPosition(int position) override;
    void SetRange(int position, int maximum) override;
    void Close() override;

    // The line as it would be drawn now, without the carriage return (UTF-8).
    std::string Line() const;

private:
    void Update(bool force);

    FILE* Out;
    int Columns;
    TClock::time_point (*Now)();
    std::string Caption; // UTF-8
    long long Position = 0, Maximum = 0;
    TClock::time_point Started, LastDrawn;
    long long NextCheck = 0; // the clock is read only once the position gets this far
    std::string Drawn;
    bool Visible = false;
};

// The rate and the time left as the bar shows them: "45.1 kB/s", "1:07 left".
std::string RateText(double bytesPerSecond);
std::string TimeLeftText(double seconds);
