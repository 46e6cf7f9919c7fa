// TfVarnik's status bar: the connection, and while the instrument works or an interrupted answer
// drains, what the operator waits for.

#include "app/uMain.h"

#include <QLabel>
#include <QStatusBar>

void TfVarnik::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("stBar"));
    stPanel0 = new QLabel(bar);
    stPanel0->setObjectName(QStringLiteral("stPanel0"));
    stPanel0->setMinimumWidth(50);
    stPanel0->setTextFormat(Qt::PlainText);
    bar->addWidget(stPanel0, 1);
}

void TfVarnik::ControllerBusy(bool busy) {
    // The panel exists from the first time it is needed; the status bar stays as it was till then.
    if (busy && !stBusy) {
        stBusy = new QLabel(QStringLiteral("Přístroj pracuje, jeho povely počkají."), statusBar());
        stBusy->setObjectName(QStringLiteral("stBusy"));
        stBusy->setTextFormat(Qt::PlainText);
        statusBar()->addPermanentWidget(stBusy);
    }
    if (stBusy)
        stBusy->setVisible(busy);
    // At once, not once idle: a button held down since before the exchange must find its action
    // disabled when it is let go.
    UpdateActions();
}

void TfVarnik::SessionSettling(bool settling) {
    Settling = settling;
    // The panel exists from the first time it is needed; the status bar stays as it was till then.
    if (settling && !stSettling) {
        stSettling =
            new QLabel(QStringLiteral("Přístroj dokončuje přerušený přenos…"), statusBar());
        stSettling->setObjectName(QStringLiteral("stSettling"));
        stSettling->setTextFormat(Qt::PlainText);
        statusBar()->addPermanentWidget(stSettling);
    }
    if (stSettling) {
        if (settling)
            stSettling->setText(QStringLiteral("Přístroj dokončuje přerušený přenos…"));
        stSettling->setVisible(settling);
    }
    UpdateActions();
}

void TfVarnik::SessionDraining(quint64 discarded, bool known, quint64 owed, qint64 msLeft) {
    if (!Settling || !stSettling)
        return;
    const qint64 seconds = (msLeft + 999) / 1000;
    const QString time =
        QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    QString text = QStringLiteral("Přístroj dokončuje přerušený přenos…");
    if (known)
        text += QStringLiteral(" zbývá %1 B").arg(owed) +
                (msLeft > 0 ? QStringLiteral(", %1").arg(time) : QString());
    else
        text += QStringLiteral(" zahozeno %1 B, nejdéle ještě %2").arg(discarded).arg(time);
    stSettling->setText(text);
}
