#pragma once
// Text handling shared by the instrument's command reader and its command table.

#include <string_view>

// Without the blanks and tabs at either end, as the instrument ignores them around a command and
// its parameters.
inline std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}
