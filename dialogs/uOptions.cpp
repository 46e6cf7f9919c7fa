// TfOptions: the port list, the rate list and the Ok / Zrušit semantics.

#include "dialogs/uOptions.h"

#include "ui_uOptions.h"

#include "dialogs/Dialogs.h"
#include "dialogs/FormControls.h"
#include "dialogs/QtText.h"
#include "platform/Conversions.h"
#include "platform/Text.h"
#include "serial/SerialDevices.h"

#include <QFile>

#include <string_view>

namespace {

// "COM1".."COM9" and the like name ports by number and are matched without regard to case; any
// other name is a device path and is taken exactly as it stands.
bool IsComName(const std::string& name) {
    return name.size() > 3 && SameText(std::string_view(name).substr(0, 3), "COM");
}

// The device name an item stands for: its bytes exactly as the system spells them.
std::string ItemName(const QComboBox* box, int index) {
    return box->itemData(index).toByteArray().toStdString();
}

} // namespace

TfOptions::TfOptions(QWidget* parent) : QDialog(parent), Form(std::make_unique<Ui::TfOptions>()) {
    Form->setupUi(this);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(232, 107);
    setFont(FormFont());

    cbPort = Form->cbPort;
    lPort = Form->lPort;
    btnCancel = Form->btnCancel;
    btnOk = Form->btnOk;
    actOk = Form->actOk;
    actCancel = Form->actCancel;
    cbBaudRate = Form->cbBaudRate;
    Label1 = Form->Label1;

    for (int i = 0; i < cbPort->count(); ++i)
        cbPort->setItemData(i, cbPort->itemText(i).toLatin1());
    // The ports that are present, less those the form lists already (COM1..COM9 on Windows).
    for (const std::string& device : ListSerialDevices()) {
        const QByteArray bytes = QByteArray::fromStdString(device);
        if (cbPort->findData(bytes) < 0)
            cbPort->addItem(QFile::decodeName(bytes), bytes);
    }

    // The actions belong to the form, so that Esc reaches actCancel.
    addAction(actOk);
    addAction(actCancel);
    actCancel->setShortcutContext(Qt::WindowShortcut);
    connect(actOk, &QAction::triggered, this, &TfOptions::actOkExecute);
    connect(actCancel, &QAction::triggered, this, &TfOptions::actCancelExecute);
    BindButton(btnOk, actOk);
    BindButton(btnCancel, actCancel);
    // Neither button is the default one: Enter does not accept the dialog.
    btnOk->setDefault(false);
    btnCancel->setDefault(false);
}

TfOptions::~TfOptions() = default;

bool TfOptions::EditPortSettings(std::string& portName, int& baudRate) {
    int port = -1;
    for (int i = 0; i < cbPort->count() && port < 0; ++i) {
        const std::string item = ItemName(cbPort, i);
        if (IsComName(item) ? SameText(item, portName) : item == portName)
            port = i;
    }
    cbPort->setCurrentIndex(port);
    cbBaudRate->setCurrentIndex(cbBaudRate->findText(QString::number(baudRate)));

    if (exec() != mrOk)
        return false;

    const int chosen = cbPort->currentIndex();
    portName = chosen < 0 ? std::string() : ItemName(cbPort, chosen);
    baudRate = StrToInt(ToCp1250(cbBaudRate->currentText()));
    return true;
}

void TfOptions::actOkExecute() {
    done(mrOk);
}

void TfOptions::actCancelExecute() {
    done(mrCancel);
}

void TfOptions::reject() {
    done(mrCancel);
}
