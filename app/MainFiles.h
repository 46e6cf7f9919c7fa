#pragma once
// The open dialog of "Otevřít", replaceable so that tests can answer it, and what the save dialog
// offers besides the program's CSV.

#include "files/FileFormats.h"

#include <QString>
#include <QStringList>

class QWidget;

// Asks for the files to open, starting in the folder of `fileName`; true and the chosen names
// when the operator confirms.
using TAskOpenFileNames = bool (*)(QWidget* parent, const QString& fileName, QStringList& names);
bool AskOpenFileNamesDialog(QWidget* parent, const QString& fileName, QStringList& names);
extern TAskOpenFileNames AskOpenFileNames;

// The files named on the command line (`varnik FILE…`, the program's own name first), as absolute
// paths; a "file:" address is taken as the file it names.
QStringList FileArguments(const QStringList& arguments);

// The save dialog's filters, in FileFormats()'s order, the program's CSV first.
QStringList SaveFilters();
// The format the operator asked for: the chosen filter's, unless the name's own extension names
// another format (a name typed as "zaznam.xlsx" under the CSV filter gives a workbook).
TFileFormat ChosenFormat(const QString& filter, const QString& fileName);
