#pragma once
// What the save dialogs start with: the folder used last, by any of them or by "Otevřít", and a
// file name made from the window's caption.

#include <QString>

// The folder of the file saved or opened last; empty before any.
QString LastFolder();
void RememberFolderOf(const QString& fileName);

// The caption as a file name with `extension` (without the point): characters that no file name
// may hold on either system become "-", and trailing points and spaces go.
// "DataSet #3 (2008.12.31 23:59:58.07)" gives "DataSet #3 (2008.12.31 23-59-58.07).csv".
QString CaptionFileName(const QString& caption, const QString& extension);

// The caption's file name in the last folder used (just the name before any).
QString SuggestedFileName(const QString& caption, const QString& extension);
