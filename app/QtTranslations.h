#pragma once
// Qt's own texts (the file dialogs, their questions and warnings) in the system's language. The
// program's own boxes set their captions and buttons themselves and keep them.

#include <QStringList>

class QLocale;

// The folders searched for Qt's catalogs, first found wins: "translations" beside the program
// (the Windows packages), then Qt's own folder (Debian's qt6-translations-l10n).
QStringList QtTranslationFolders();

// Installs qtbase for `locale` from the first of `folders` that has it; false when none has.
bool InstallQtTranslations(const QLocale& locale, const QStringList& folders);
