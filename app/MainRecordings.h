#pragma once
// The save dialog of "Uložit jako", replaceable so that tests can answer it: native file dialogs
// cannot be driven from a test.

#include <QString>

class QWidget;

// Asks for the file to save into, starting from `fileName` (the name chosen last time); true and
// the chosen name when the operator confirms.
using TAskSaveFileName = bool (*)(QWidget* parent, QString& fileName);

// The dialog: filter "Textový soubor oddělený středníky (*.csv)", default suffix csv, asking
// before an existing file is replaced.
bool AskSaveFileNameDialog(QWidget* parent, QString& fileName);

// What actDataSaveAsExecute calls; AskSaveFileNameDialog unless a test replaced it.
extern TAskSaveFileName AskSaveFileName;
