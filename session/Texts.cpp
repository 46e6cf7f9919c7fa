#include "session/Texts.h"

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

std::string FailureText(const Exception& failure) {
    if (const auto* port = dynamic_cast<const EComPort*>(&failure))
        return port->MessageWithReason();
    return failure.Message;
}
