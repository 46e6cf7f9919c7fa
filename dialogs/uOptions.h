#pragma once
// TfOptions: the port and baud rate dialog. The values take effect at the next connect.

#include <QDialog>

#include <memory>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QPushButton;

namespace Ui {
class TfOptions;
}

class TfOptions : public QDialog {
    Q_OBJECT

public:
    // The form's modal results.
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    explicit TfOptions(QWidget* parent = nullptr);
    ~TfOptions() override;

    // Shows the dialog modally with the given settings selected. On Ok the port name becomes the
    // chosen item (empty when none) and then the baud rate the chosen rate; with no rate chosen
    // the strict integer conversion throws EConvertError, the port name already taken over.
    bool EditPortSettings(std::string& portName, int& baudRate);

    QComboBox* cbPort = nullptr;
    QLabel* lPort = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnOk = nullptr;
    QAction* actOk = nullptr;
    QAction* actCancel = nullptr;
    QComboBox* cbBaudRate = nullptr;
    QLabel* Label1 = nullptr;

public slots:
    void actOkExecute();
    void actCancelExecute();
    // Esc and the close box cancel, too.
    void reject() override;

private:
    std::unique_ptr<Ui::TfOptions> Form;
};
