#include "cli/TerminalProgress.h"

#include "platform/Cp1250.h"

#include <algorithm>
#include <cmath>

namespace {

// A redraw at most this often, so that a fast line is not slowed by its own bar.
constexpr auto RedrawInterval = std::chrono::milliseconds(100);

// Characters on the terminal, counting a UTF-8 sequence as one.
size_t Width(const std::string& text) {
    size_t width = 0;
    for (const char c : text)
        width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return width;
}

} // namespace

std::string RateText(double bytesPerSecond) {
    char text[32];
    if (!(bytesPerSecond > 0) || !std::isfinite(bytesPerSecond))
        return "-- B/s";
    if (bytesPerSecond < 1000)
        std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
    else if (bytesPerSecond < 1e6)
        std::snprintf(text, sizeof text, "%.1f kB/s", bytesPerSecond / 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f MB/s", bytesPerSecond / 1e6);
    return text;
}

std::string TimeLeftText(double seconds) {
    if (!(seconds >= 0) || !std::isfinite(seconds))
        return "--:-- left";
    const auto whole = static_cast<long long>(std::ceil(seconds));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld left", whole / 3600, whole / 60 % 60,
                      whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld left", whole / 60, whole % 60);
    return text;
}

TTerminalProgress::TTerminalProgress(FILE* out, int columns, TClock::time_point (*now)())
    : Out(out), Columns(std::max(columns, 20)), Now(now) {}

void TTerminalProgress::Start(const std::string& caption, const std::string&, int maximum) {
    Caption = Cp1250ToUtf8(caption);
    Position = 0;
    Maximum = maximum;
    Started = Now();
    NextCheck = 0;
    Visible = true;
    Update(true);
}

void TTerminalProgress::SetRange(int position, int maximum) {
    Maximum = maximum;
    Position = position;
    // The rate counts from the moment the length is known, when the data begins to flow.
    Started = Now();
    NextCheck = 0;
    Update(true);
}

void TTerminalProgress::SetPosition(int position) {
    Position = position;
    if (Position >= Maximum)
        Update(true);
    else if (Position >= NextCheck)
        Update(false);
}

void TTerminalProgress::Close() {
    if (!Visible)
        return;
    // The line is cleared: whatever follows on the terminal starts on a clean line.
    std::fputs("\r\033[K", Out);
    std::fflush(Out);
    Visible = false;
    Drawn.clear();
}

std::string TTerminalProgress::Line() const {
    const double fraction =
        Maximum > 0
            ? std::clamp(static_cast<double>(Position) / static_cast<double>(Maximum), 0.0, 1.0)
            : 0.0;
    const double elapsed = std::chrono::duration<double>(Now() - Started).count();
    const double rate = elapsed > 0 ? static_cast<double>(Position) / elapsed : 0;
    const double left = rate > 0 ? static_cast<double>(Maximum - Position) / rate : -1;
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d %%", static_cast<int>(fraction * 100));
    // Fixed widths, so that the bar keeps its length while the figures change.
    auto padded = [](std::string text, size_t width) {
        if (text.size() < width)
            text.insert(0, width - text.size(), ' ');
        return text;
    };
    const std::string tail =
        std::string(" ") + percent + "  " + padded(RateText(rate), 10) + "  " +
        padded(Position >= Maximum && Maximum > 0 ? std::string("done") : TimeLeftText(left), 13);
    // The caption and the bar share what the figures leave, the bar at least 10 wide.
    const long long room = Columns - 1 - static_cast<long long>(Width(tail));
    std::string caption = Caption;
    long long barWidth = room - static_cast<long long>(Width(caption)) - 3;
    if (barWidth < 10) {
        caption.clear();
        barWidth = room - 2;
    }
    barWidth = std::max(barWidth, 0LL);
    const auto filled = static_cast<long long>(fraction * static_cast<double>(barWidth));
    std::string line = caption.empty() ? "" : caption + " ";
    line += "[" + std::string(static_cast<size_t>(filled), '#') +
            std::string(static_cast<size_t>(barWidth - filled), '.') + "]" + tail;
    return line;
}

void TTerminalProgress::Update(bool force) {
    const TClock::time_point now = Now();
    // Next look at the clock after another thousandth of the block.
    NextCheck = Position + std::max<long long>(1, Maximum / 1000);
    if (!force && now - LastDrawn < RedrawInterval)
        return;
    const std::string line = Line();
    if (line == Drawn)
        return;
    LastDrawn = now;
    Drawn = line;
    std::fprintf(Out, "\r%s\033[K", line.c_str());
    std::fflush(Out);
}
