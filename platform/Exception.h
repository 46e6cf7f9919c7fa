#pragma once
// The common error base: every failure in the program is an Exception carrying a message text.
// Messages are byte strings in Windows-1250, like every text that comes from the instrument; they
// are decoded only where they are shown.

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }

    std::string Message;
};

// Raised by the strict conversions and the date and time encodings.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
