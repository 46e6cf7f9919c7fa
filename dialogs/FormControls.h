#pragma once
// The controls the hand-built forms place at fixed positions, as in their form descriptions.

#include <QRect>
#include <QString>

class QAction;
class QLabel;
class QPushButton;
class QWidget;

// A label sized to its text with its top left corner at (left, top).
QLabel* AddLabel(QWidget* form, const QString& text, int left, int top);

// A button that shows and runs `action`. It is never the default button, so that Enter in an edit
// box confirms nothing.
QPushButton* AddButton(QWidget* form, QAction* action, const QRect& geometry);

// Makes an existing button show and run `action`: its text and enabled state follow the action's.
void BindButton(QPushButton* button, QAction* action);
