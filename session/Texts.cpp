#include "session/Texts.h"

#include "platform/IniFile.h"
#include "serial/uComPort.h"

// "Nelze se připojit k portu "
const char* const ConnectFailedHeading = "Nelze se p\xF8ipojit k portu ";
// "Nelze načíst seznam záznamů\n"
const char* const CatalogFailedHeading = "Nelze na\xE8\xEDst seznam z\xE1znam\xF9\n";
// "Nelze načíst data\n"
const char* const DataFailedHeading = "Nelze na\xE8\xEDst data\n";
// "Nelze nastavit datum a čas\n"
const char* const ClockSetFailedHeading = "Nelze nastavit datum a \xE8"
                                          "as\n";
// "Nelze synchronizovat datum a čas\n"
const char* const ClockSyncFailedHeading = "Nelze synchronizovat datum a \xE8"
                                           "as\n";
// "Nelze uložit nastavení\n"
const char* const BankSaveFailedHeading = "Nelze ulo\x9Eit nastaven\xED\n";
// "Nelze načíst nastavení\n"
const char* const BankRecallFailedHeading = "Nelze na\xE8\xEDst nastaven\xED\n";
// "Nelze naformátovat kartu\n"
const char* const EraseFailedHeading = "Nelze naform\xE1tovat kartu\n";
// "Nelze otevřít soubor "
const char* const OpenFileFailedHeading = "Nelze otev\xF8\xEDt soubor ";
// "Nastavení nelze načíst ze souboru\n"
const char* const IniUnreadableHeading = "Nastaven\xED nelze na\xE8\xEDst ze souboru\n";

const char* const ProgramVersion = VARNIK_VERSION;
const char* const RecordingProgram = "Varnik " VARNIK_VERSION;

// "Neplatná banka pro uložení (0-3)"
const char* const BankSaveRefusal = "Neplatn\xE1 banka pro ulo\x9E"
                                    "en\xED (0-3)";
// "Neplatná banka pro načtení (0-3)"
const char* const BankRecallRefusal = "Neplatn\xE1 banka pro na\xE8ten\xED (0-3)";
// "Neplatné datum"
const char* const InvalidDateRefusal = "Neplatn\xE9 datum";
// "Neplatný čas"
const char* const InvalidTimeRefusal = "Neplatn\xFD \xE8"
                                       "as";

std::string FailureText(const Exception& failure) {
    if (const auto* port = dynamic_cast<const EComPort*>(&failure))
        return port->MessageWithReason();
    return failure.Message;
}

std::string IniShapeProblem(const TIniFile& ini) {
    switch (ini.Problem()) {
    case TIniFile::TProblem::NotAFile:
        // "Není to obyčejný soubor."
        return "Nen\xED to oby\xE8"
               "ejn\xFD soubor.";
    case TIniFile::TProblem::TooLarge:
        // "Soubor je větší než 1024 KiB."
        return "Soubor je v\xECt\x9A\xED ne\x9E " + std::to_string(TIniFile::MaxFileSize / 1024) +
               " KiB.";
    default:
        return {};
    }
}
