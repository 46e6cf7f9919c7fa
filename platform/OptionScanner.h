#pragma once
// The options of a command line, one argument at a time, for the programs' own parsers: they
// decide what an argument means and word their own errors.

#include <optional>
#include <string>
#include <vector>

class TOptionScanner {
public:
    explicit TOptionScanner(const std::vector<std::string>& args);

    // Moves to the next argument, skipping a value that TakeValue took; false after the last.
    bool Next();
    // The current argument as it was given.
    const std::string& Arg() const;
    // The option it names: a "--name=value" without its "=value"; any other argument whole.
    const std::string& Option() const;
    bool HasInlineValue() const;
    // The inline value, or else the argument that follows (which Next then skips); none when the
    // option is the last argument.
    std::optional<std::string> TakeValue();

private:
    const std::vector<std::string>& Args;
    size_t Current = 0, Following = 0;
    std::string Name;
    std::optional<std::string> InlineValue;
};
