#pragma once
// The program's texts are Windows-1250 bytes; Qt shows QStrings.

#include "platform/Cp1250.h"

#include <QString>

#include <string>

inline QString FromCp1250(const std::string& bytes) {
    return QString::fromStdString(Cp1250ToUtf8(bytes));
}

inline std::string ToCp1250(const QString& text) {
    return Utf8ToCp1250(text.toStdString());
}
