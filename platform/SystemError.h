#pragma once
// The system's reason for a failed call, for the operator's messages.

#include <string>

// strerror's text in Windows-1250, like every message: strerror follows the locale, which the
// program takes from the environment.
std::string SystemErrorText(int error);
