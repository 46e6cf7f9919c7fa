// Qt's own texts in Czech once its catalog is installed for a Czech system: the save dialog's
// title, its overwrite question and its missing-folder warning; the program's own boxes keep the
// captions and buttons they set themselves.

#include "support/GuiSim.h"

#include "app/PathMustExistDialog.h"
#include "app/QtTranslations.h"
#include "dialogs/MessageBoxes.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Sorted, so the expected lists don't depend on the order in which the platform's style lays out
// the buttons. The texts keep their "&" mnemonic marks.
QStringList ButtonTexts(QMessageBox* box) {
    QStringList texts;
    for (QAbstractButton* button : box->buttons())
        texts << button->text();
    texts.sort();
    return texts;
}

} // namespace

// The catalog goes in once, in initTestCase, and stays for the tests after it, so the second test
// checks the program's own boxes with Czech already active.
class TestQtTranslations : public QObject {
    Q_OBJECT

    QTemporaryDir Folder;

private slots:
    void initTestCase() {
        // Folder is still empty here, so no catalog can be found in it and the call must report
        // false.
        QVERIFY(!InstallQtTranslations(QLocale(QLocale::Czech), {Folder.path()}));
        QVERIFY(InstallQtTranslations(QLocale(QLocale::Czech), QtTranslationFolders()));
    }

    void cleanup() { CancelModalSteps(); }

    void theSaveDialogAsksAndWarnsInCzech() {
        const QString existing = Folder.filePath("old.csv");
        {
            QFile file(existing);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QString title, question, warning;
        QStringList questionButtons;
        // Set up before exec(), which blocks until the dialog closes; the steps run inside its
        // event loop and leave their findings in the locals above.
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            title = dialog->windowTitle();
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(edit);
            // Must be waiting before Return is pressed below, because the warning box then runs a
            // loop of its own.
            WhenModal<QMessageBox>([&, dialog, edit](QMessageBox* box) {
                warning = box->text();
                box->button(QMessageBox::Ok)->click();
                // The second attempt waits for the dialog's loop to turn again, after the warning
                // has closed. `edit` is captured by value because the enclosing handler's
                // variables may be gone by then.
                QTimer::singleShot(0, dialog, [&, edit] {
                    WhenModal<QMessageBox>([&](QMessageBox* ask) {
                        question = ask->text();
                        questionButtons = ButtonTexts(ask);
                        ask->button(QMessageBox::Yes)->click();
                    });
                    edit->setText(existing);
                    QTest::keyClick(edit, Qt::Key_Return);
                });
            });
            edit->setText(Folder.filePath("missing/data.csv"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        TPathMustExistDialog dialog;
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The "fileNameEdit" child exists only in Qt's own widget dialog, not in a native one.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(title, QString::fromUtf8("Uložit jako"));
        // The warning names the folder, not the file: for "missing/data.csv" it begins with the
        // path of "missing".
        QCOMPARE(warning, Folder.filePath("missing") +
                              QString::fromUtf8("\nAdresář se nepodařilo nalézt.\nOvěřte, prosím, "
                                                "že byl zadán správný název adresáře."));
        QVERIFY2(question.contains("old.csv") && !question.contains("already exists"),
                 qPrintable(question));
        QCOMPARE(questionButtons, QStringList({"&Ano", "&Ne"}));
    }

    // The captions and buttons that the program's boxes name stay as they are.
    void theProgramsOwnBoxesKeepTheirTexts() {
        QString caption;
        QStringList buttons;
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            caption = box->windowTitle();
            buttons = ButtonTexts(box);
            box->button(QMessageBox::Ok)->click();
        });
        ShowError("text");
        QCOMPARE(caption, QString("Error"));
        QCOMPARE(buttons, QStringList{"OK"});
        // A fresh step for the second box; it overwrites `caption` and `buttons`, which were
        // compared just before.
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            caption = box->windowTitle();
            buttons = ButtonTexts(box);
            box->button(QMessageBox::Cancel)->click();
        });
        QVERIFY(!AskYesCancel("text"));
        QCOMPARE(caption, QString("Warning"));
        QCOMPARE(buttons, QStringList({"Cancel", "Yes"}));
    }
};

VARNIK_GUI_TEST_MAIN(TestQtTranslations)
#include "qt_translations_test.moc"
