#pragma once
// A mark on disk for a port that is connected, kept after the connection when the line was left
// unsettled: a run that ends mid-answer (a signal, a crash, a varnik-cli interrupted) tells the
// next run on the same port that the rest of that answer may still be coming. A new device of that
// name (the simulator's pseudo-terminal) clears the mark, as it carries nothing of the old one.

#include <string>

class TLineMark {
public:
    // The mark of `portName` in UserStateFolder()'s "lines"; no mark at all when the system names
    // no folder.
    explicit TLineMark(const std::string& portName);
    // The mark of `portName` in `folder` (tests).
    TLineMark(const std::string& folder, const std::string& portName);

    // Whether an earlier connection to this same device left the mark.
    bool Present() const;
    // Leaves the mark (best effort: a folder that cannot be written only loses the warning).
    void Set() const;
    void Clear() const;
    const std::string& Path() const { return File; }

private:
    std::string File;
    std::string Device; // the device's identity, which the mark holds
};
