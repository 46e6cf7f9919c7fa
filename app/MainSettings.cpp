// TfVarnik's instrument-settings handlers and the terminal.
// PLACEHOLDER until the settings work lands.

#include "app/uMain.h"

void TfVarnik::actTerminalExecute() {}
void TfVarnik::actFormatExecute() {}
void TfVarnik::actErrorQueueExecute() {}
void TfVarnik::actConfigExecute() {}
void TfVarnik::actDateTimeExecute() {}
void TfVarnik::actStoreSettingsExecute() {}
void TfVarnik::actLoadSettingsExecute() {}
void TfVarnik::actInitExecute() {}
void TfVarnik::actAbortExecute() {}
