#pragma once
// The program's message boxes. Every text is shown as plain text: instrument lines, port messages
// and file names must never be read as markup.

#include <QString>

class QWidget;

// The error box: caption "Error", one OK button.
void ShowError(const QString& text, QWidget* parent = nullptr);
// The information box: caption "Information", one OK button.
void ShowInformation(const QString& text, QWidget* parent = nullptr);
// The standard exception report: title "Varnik", the message, OK.
void ShowExceptionReport(const QString& message, QWidget* parent = nullptr);
// The warning with Yes and Cancel; true on Yes.
bool AskYesCancel(const QString& text, QWidget* parent = nullptr);
