// Every window over the accessibility API and the keyboard alone: the tool bar's icon buttons are
// named by their captions; the Tab key walks each dialog and the terminal through all of their
// controls and back, each reached control has a name a screen reader can say; and the catalog is
// chosen from by keyboard, with Tab leaving the list for "Ok" and Ctrl+Tab keeping the selection.

#include "GuiSupport.h"
#include "support/GuiSim.h"

#include "app/Application.h"
#include "app/uMain.h"
#include "dialogs/InstrumentLink.h"
#include "dialogs/uCatalog.h"
#include "dialogs/uConfiguration.h"
#include "dialogs/uDateTime.h"
#include "dialogs/uErrorQueue.h"
#include "dialogs/uOptions.h"
#include "dialogs/uTerminal.h"

#include <QAccessible>
#include <QAction>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>
#include <vector>

namespace {

QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// The controls that Tab should reach: shown, enabled, taking focus by Tab, outermost (the editor
// inside a spin box or combo box is its box's).
std::vector<QWidget*> TabStops(QWidget* form) {
    std::vector<QWidget*> stops;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(form) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) ||
            w->focusProxy())
            continue;
        bool inner = false;
        for (QWidget* up = w->parentWidget(); up && up != form; up = up->parentWidget())
            inner = inner || (up->focusPolicy() & Qt::TabFocus);
        if (!inner)
            stops.push_back(w);
    }
    return stops;
}

QWidget* Outermost(QWidget* focused, const std::vector<QWidget*>& stops) {
    for (QWidget* stop : stops)
        if (stop == focused || stop->isAncestorOf(focused))
            return stop;
    return focused;
}

// Presses Tab until the focus comes back where it started; returns the controls it passed.
std::vector<QWidget*> WalkTabs(QWidget* form, const std::vector<QWidget*>& stops) {
    std::vector<QWidget*> seen;
    QWidget* start = Outermost(QApplication::focusWidget(), stops);
    for (size_t step = 0; step < 2 * stops.size() + 4; ++step) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused || !form->isAncestorOf(focused))
            break;
        QTest::keyClick(focused, Qt::Key_Tab);
        QWidget* now = Outermost(QApplication::focusWidget(), stops);
        seen.push_back(now);
        if (now == start)
            break;
    }
    return seen;
}

bool Show(QWidget* form) {
    form->show();
    form->activateWindow();
    return QTest::qWaitForWindowActive(form);
}

TInstrumentLink IdleLink() {
    TInstrumentLink link;
    link.IsOpen = [] { return false; };
    link.SendCommand = [](const std::string&, bool, TInstrumentLink::TDone) {};
    link.PollInstrumentClock = [](QObject*, std::shared_ptr<TCancelToken>,
                                  std::function<void(bool, const std::string&)> done) {
        done(false, std::string());
    };
    link.SetInstrumentTime = [](TDateTime, TInstrumentLink::TDone) {};
    link.SetInstrumentDate = [](TDateTime, TInstrumentLink::TDone) {};
    return link;
}

std::vector<TCatalogRecord> TwoEntries() {
    return {{120, 0x02, 0x81, 0x00, 1.5f, 2.0f, 7.5f, 0.1f},
            {40, 0x01, 0x00, 0x00, 0.5f, 0.0f, 10.0f, 0.0f}};
}

// Walks the form by Tab and checks that every control is reached and named.
void CheckTabs(QWidget* form) {
    const std::vector<QWidget*> stops = TabStops(form);
    QVERIFY(!stops.empty());
    QWidget* start = Outermost(QApplication::focusWidget(), stops);
    const std::vector<QWidget*> seen = WalkTabs(form, stops);
    for (QWidget* stop : stops) {
        QVERIFY2(std::find(seen.begin(), seen.end(), stop) != seen.end(),
                 qPrintable(QStringLiteral("Tab never reaches %1 (%2)")
                                .arg(stop->objectName(), stop->metaObject()->className())));
        QVERIFY2(!AccessibleName(stop).isEmpty(),
                 qPrintable(QStringLiteral("%1 (%2) has no accessible name")
                                .arg(stop->objectName(), stop->metaObject()->className())));
    }
    // Round and round: the walk ends where it began.
    QVERIFY(!seen.empty());
    QCOMPARE(seen.back(), start);
}

} // namespace

class TestKeyboardAccess : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { CancelModalSteps(); }

    void toolButtonsAreNamedByTheirCaptions() {
        TTempIni ini;
        TfVarnik window(ini.Path());
        window.show();
        const QList<QToolButton*> buttons = window.tlBar->findChildren<QToolButton*>();
        QVERIFY(buttons.size() >= 6);
        int named = 0;
        for (QToolButton* button : buttons) {
            QAction* action = button->defaultAction();
            if (!action)
                continue; // the bar's own extension button
            const QString caption = QString(action->text()).remove(QLatin1Char('&'));
            QVERIFY(!caption.isEmpty());
            QCOMPARE(AccessibleName(button), caption);
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
            QCOMPARE(face->role(), QAccessible::Button);
            ++named;
        }
        QCOMPARE(named, 6);
    }

    void tabWalksEveryDialog_data() {
        QTest::addColumn<int>("which");
        QTest::newRow("options") << 0;
        QTest::newRow("configuration") << 1;
        QTest::newRow("clock") << 2;
        QTest::newRow("error queue") << 3;
        QTest::newRow("terminal") << 4;
        QTest::newRow("catalog") << 5;
    }
    void tabWalksEveryDialog() {
        QFETCH(int, which);
        TTempIni ini;
        TfVarnik main(ini.Path());
        std::unique_ptr<QWidget> form;
        std::vector<TCatalogRecord> catalog = TwoEntries();
        switch (which) {
        case 0:
            form = std::make_unique<TfOptions>();
            break;
        case 1:
            form = std::make_unique<TfConfig>();
            break;
        case 2:
            form = std::make_unique<TfDateTime>(IdleLink());
            break;
        case 3:
            form = std::make_unique<TfErrorQueue>();
            break;
        case 4:
            form = std::make_unique<TfTerminal>(IdleLink());
            break;
        default:
            break;
        }
        if (!form) { // the catalog, modal as the program shows it
            TfCatalog chooser;
            WhenModal<TfCatalog>([](TfCatalog* f) {
                CheckTabs(f);
                DismissThroughWindow(f);
            });
            QCOMPARE(chooser.SelectDataSet(&catalog), -1);
            return;
        }
        QVERIFY(Show(form.get()));
        CheckTabs(form.get());
        form->close();
    }

    // The whole errand by keyboard: down to the second entry, Tab to "Ok", Space.
    void catalogChosenByKeyboard() {
        const std::vector<TCatalogRecord> catalog = TwoEntries();
        TfCatalog form;
        WhenModal<TfCatalog>([](TfCatalog* f) {
            QTest::keyClick(f->lView, Qt::Key_Down);
            QTest::keyClick(f->lView, Qt::Key_Tab, Qt::ControlModifier);
            QCOMPARE(f->lView->selectionModel()->selectedRows().size(), 1);
            QVERIFY(f->bOk->isEnabled());
            QWidget* focused = QApplication::focusWidget();
            if (focused == f->lView)
                QTest::keyClick(f->lView, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f->bOk));
            QTest::keyClick(f->bOk, Qt::Key_Space);
        });
        QCOMPARE(form.SelectDataSet(&catalog), 1);
    }

    void catalogKeepsItsSelectionOnCtrlTab() {
        const std::vector<TCatalogRecord> catalog = TwoEntries();
        TfCatalog form;
        WhenModal<TfCatalog>([](TfCatalog* f) {
            QTest::keyClick(f->lView, Qt::Key_Down);
            for (auto key : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Tab}) {
                QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
                QCOMPARE(f->lView->selectionModel()->selectedRows().size(), 1);
                QCOMPARE(f->lView->selectionModel()->selectedRows().first().row(), 1);
                QVERIFY(f->bOk->isEnabled());
            }
            f->actOkExecute();
        });
        QCOMPARE(form.SelectDataSet(&catalog), 1);
    }
};

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestKeyboardAccess test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "keyboard_access_test.moc"
