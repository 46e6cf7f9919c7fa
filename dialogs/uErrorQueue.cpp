// TfErrorQueue: the lines stand as the instrument sent them, a carriage return included.

#include "dialogs/uErrorQueue.h"

#include "dialogs/Dialogs.h"
#include "dialogs/FixedHeightDelegate.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>

TfErrorQueue* fErrorQueue = nullptr;

TfErrorQueue::TfErrorQueue(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fErrorQueue"));
    setWindowTitle(QStringLiteral("Chybová hlášení"));
    setFont(FormFont());
    // The children sit at fixed coordinates with no layout, so the size is fixed too: list and
    // button both end at x = 416, 6 pixels from the edge.
    setFixedSize(422, 288);

    lbErrors = new QListWidget(this);
    lbErrors->setAccessibleName(windowTitle()); // a screen reader's name for the list
    lbErrors->setGeometry(6, 8, 410, 241);
    lbErrors->setItemDelegate(new TFixedHeightDelegate(13, lbErrors));
    lbErrors->setUniformItemSizes(true);

    actClose = new QAction(QStringLiteral("Zavřít"), this);
    // A shortcut works only while a widget holds its action, hence addAction below; the window
    // context lets Esc work whichever child has the focus.
    actClose->setShortcut(Qt::Key_Escape);
    actClose->setShortcutContext(Qt::WindowShortcut);
    addAction(actClose);
    connect(actClose, &QAction::triggered, this, &TfErrorQueue::actCloseExecute);

    bClose = new QPushButton(actClose->text(), this);
    bClose->setGeometry(341, 257, 75, 25);
    // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter could
    // press it.
    bClose->setAutoDefault(false);
    connect(bClose, &QPushButton::clicked, actClose, &QAction::trigger);

    setTabOrder(lbErrors, bClose);
}

void TfErrorQueue::actCloseExecute() {
    accept();
}
