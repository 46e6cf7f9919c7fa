#pragma once
// The save dialog of "Uložit jako", replaceable so that tests can answer it: native file dialogs
// cannot be driven from a test.

#include "files/FileFormats.h"

#include <QString>

class QWidget;

// Asks for the file to save into, starting from `fileName` (the name chosen last time); true, the
// chosen name and the chosen format when the operator confirms.
using TAskSaveFileName = bool (*)(QWidget* parent, QString& fileName, TFileFormat& format);

// The dialog: a filter for each format, the program's CSV ("Textový soubor oddělený středníky
// (*.csv)", suffix csv) first and chosen; asks before an existing file is replaced.
bool AskSaveFileNameDialog(QWidget* parent, QString& fileName, TFileFormat& format);

// What actDataSaveAsExecute calls; AskSaveFileNameDialog unless a test replaced it.
extern TAskSaveFileName AskSaveFileName;
