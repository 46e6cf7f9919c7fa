/*
 * Creates labels and buttons as children of the form, which deletes them with itself, and routes a
 * button's click to its action.
 */
#include "dialogs/FormControls.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>

QLabel* AddLabel(QWidget* form, const QString& text, int left, int top) {
    auto* label = new QLabel(text, form);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QPushButton* AddButton(QWidget* form, QAction* action, const QRect& geometry) {
    auto* button = new QPushButton(action->text(), form);
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    return button;
}

void BindButton(QPushButton* button, QAction* action) {
    button->setText(action->text());
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    // With the button as context, the connection ends when the button is destroyed, so the lambda
    // never reaches a deleted one.
    QObject::connect(action, &QAction::changed, button, [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
    });
}
