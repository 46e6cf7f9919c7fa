/*
 * Turns a system error number into Windows-1250 text through strerror.
 */
#include "platform/SystemError.h"

#include "platform/Cp1250.h"

#include <cstring>

std::string SystemErrorText(int error) {
    return Utf8ToCp1250(std::strerror(error));
}
