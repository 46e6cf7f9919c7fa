// TfVarnik's recording handlers: download and CSV export.
// PLACEHOLDER until the recordings work lands.

#include "app/uMain.h"

void TfVarnik::actDownloadExecute() {}
void TfVarnik::actDataSaveAsExecute() {}
