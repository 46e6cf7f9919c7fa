/*
 * Walks the arguments with one index for the current argument and one for the next to read;
 * TakeValue advances the second, which is how Next skips a value. Next must have returned true
 * before Arg is called.
 */
#include "platform/OptionScanner.h"

// The vector is held by reference and must outlive the scanner.
TOptionScanner::TOptionScanner(const std::vector<std::string>& args) : Args(args) {}

bool TOptionScanner::Next() {
    if (Following >= Args.size())
        return false;
    Current = Following++;
    Name = Args[Current];
    InlineValue.reset();
    // Only a long option carries its value after '='; "-o=x" stays one argument.
    if (const size_t eq = Name.find('='); Name.starts_with("--") && eq != std::string::npos) {
        // Copied out before resize cuts it off; "--a=b=c" gives "--a" and "b=c".
        InlineValue = Name.substr(eq + 1);
        Name.resize(eq);
    }
    return true;
}

const std::string& TOptionScanner::Arg() const {
    return Args[Current];
}

const std::string& TOptionScanner::Option() const {
    return Name;
}

bool TOptionScanner::HasInlineValue() const {
    return InlineValue.has_value();
}

std::optional<std::string> TOptionScanner::TakeValue() {
    if (InlineValue)
        return InlineValue;
    if (Following >= Args.size())
        return std::nullopt;
    return Args[Following++];
}
