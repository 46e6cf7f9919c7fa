// What both backends of TInputFile share: how a failure names the file.

#include "platform/Cp1250.h"
#include "platform/Exception.h"
#include "platform/FileRead.h"

const char* const NotRegularFile = "nen\xED oby\xE8"
                                   "ejn\xFD soubor";

void TInputFile::Fail(const std::string& heading, const std::string& reason) const {
    throw Exception(heading + "\n" + Utf8ToCp1250(Path) + "\n" + reason);
}
