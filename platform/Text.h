#pragma once
// Comparing texts without regard to case, as the run-time library's SameText does.

#include <string_view>

// True when both texts have the same length and their bytes differ at most in the case of an
// ASCII letter. Other bytes must be equal: whatever the locale, no code page's letters are folded.
bool SameText(std::string_view a, std::string_view b);
