#pragma once
// Windows-1250 is the code page of every text the program and the instrument exchange.

#include <string>
#include <string_view>

// Decodes Windows-1250 bytes to UTF-8. The five unassigned bytes map to the C1 controls of the
// same value, as Windows does, so no byte is ever lost.
std::string Cp1250ToUtf8(std::string_view bytes);

// Encodes UTF-8 to Windows-1250; characters the code page lacks become '?'.
std::string Utf8ToCp1250(std::string_view utf8);
