// TfVarnik's settings, connection and shell handlers: the INI file, Connect and Disconnect, the
// options dialog, exit and the About box.

#include "session/InstrumentSession.h"
#include "session/PortSettings.h"
#include "session/Texts.h"

#include "app/uMain.h"
#include "dialogs/Dialogs.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/QtText.h"
#include "dialogs/uOptions.h"
#include "platform/IniFile.h"
#include "platform/IniLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <climits>

namespace {

// TIniFile is given a byte string, so the path is first put into the encoding the file system
// uses.
std::string FileSystemName(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Port names are device names, spelt as the system spells them.
QString PortText(const std::string& name) {
    return QFile::decodeName(QByteArray::fromStdString(name));
}

QString FileSystemText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// No device path is longer than the system's path limit; a longer name is not one.
constexpr size_t PortNameMax = PATH_MAX - 1;

// What the operator is told when something other than a settings file stands in its place. A
// settings file that exists but cannot be opened is not reported: the defaults simply apply.
QString UnreadableIniText(const QString& fileName, const TIniFile& ini) {
    const std::string reason = IniShapeProblem(ini);
    if (reason.empty())
        return QString();
    return FromCp1250(IniUnreadableHeading) + QDir::toNativeSeparators(fileName) + "\n" +
           FromCp1250(reason) +
           QStringLiteral("\nPlatí výchozí nastavení a soubor se při ukončení nepřepíše.");
}

} // namespace

void TfVarnik::ResolveIniPaths(const QString& iniPath) {
    if (!iniPath.isEmpty()) {
        IniPath = IniReadPath = iniPath;
        IniInConfigFolder = false;
        return;
    }
    const TIniLocation location =
        LocateProgramIni(FileSystemName(QCoreApplication::applicationFilePath()));
    IniPath = FileSystemText(location.Write);
    IniReadPath = FileSystemText(location.Read);
    IniInConfigFolder = location.InConfigFolder;
}

void TfVarnik::FormCreate() {
    LoadPortSettings(IniReadPath);
    // Puts the button and the status text into the disconnected state, so the tool bar and status
    // bar must exist by now.
    actDisconnectExecute();
}

void TfVarnik::FormDestroy() {
    // The configuration folder may not exist on a first run; mkpath creates missing parents as
    // well.
    if (IniInConfigFolder)
        QDir().mkpath(QFileInfo(IniPath).absolutePath());
    SavePortSettings(IniPath);
}

void TfVarnik::LoadPortSettings(const QString& fileName) {
    const TIniFile ini(FileSystemName(fileName));
    const TPortSettings settings = ReadPortSettings(ini);
    PortName = settings.Name;
    BaudRate = settings.BaudRate;
    QString word;
    if (ini.Unreadable())
        word = UnreadableIniText(fileName, ini);
    if (PortName.size() > PortNameMax) {
        PortName = DefaultPortName;
        word = QStringLiteral("Název portu v souboru nastavení\n%1\nje delší než %2 znaků; "
                              "platí výchozí %3.")
                   .arg(QDir::toNativeSeparators(fileName))
                   .arg(PortNameMax)
                   .arg(QLatin1String(DefaultPortName));
    }
    // Said once the main window is up, so that the box stands over it.
    if (!word.isEmpty())
        QTimer::singleShot(0, this, [this, word] { ShowError(word, this); });
}

void TfVarnik::SavePortSettings(const QString& fileName) {
    TIniFile ini(FileSystemName(fileName));
    // A file that exists but cannot be read would lose everything else it holds; leave it be.
    if (ini.Unreadable())
        return;
    WritePortSettings(ini, {PortName, BaudRate});
    // A file that holds these settings already, as they would be written, is not written again
    // at every close.
    if (!ini.UpToDate())
        ini.UpdateFile();
}

void TfVarnik::Connect(TDone done) {
    const TPortSettings settings{PortName, BaudRate};
    RunExchange(
        [settings](TInstrumentSession& s, IProgress&, const TCancelToken&) { s.Connect(settings); },
        [this, done = std::move(done)](std::exception_ptr failure) {
            try {
                if (failure)
                    std::rethrow_exception(failure);
                BindConnectButton(actDisconnect);
                stPanel0->setText(QStringLiteral(" Připojen ") + PortText(PortName) + " " +
                                  QString::number(BaudRate) + "bit/s (8 data bit/1 stop bit)");
            } catch (const Exception& e) {
                ShowError(FromCp1250(ConnectFailedHeading) + PortText(PortName) + "\n" +
                              FromCp1250(FailureText(e)),
                          this);
            }
            if (done)
                done(failure);
        });
}

void TfVarnik::Disconnect(TDone done) {
    BindConnectButton(actConnect);
    stPanel0->setText(QStringLiteral(" Odpojen"));
    if (!Session->Connected()) {
        if (done)
            done(nullptr);
        return;
    }
    // Whatever runs or drains is cut short: the port is about to be closed.
    InstrumentController->CancelAll();
    InstrumentController->CancelSettling();
    RunExchange([](TInstrumentSession& s, IProgress&, const TCancelToken&) { s.Disconnect(); },
                std::move(done));
}

void TfVarnik::actConnectExecute() {
    Connect();
}

void TfVarnik::actDisconnectExecute() {
    Disconnect();
}

void TfVarnik::actPortOptionsExecute() {
    auto form = CreateForm<TfOptions>();
    CentreOver(form.get(), this);
    // The dialog works on the members themselves; the port takes new values at the next Connect.
    form->EditPortSettings(PortName, BaudRate);
}

void TfVarnik::actExitExecute() {
    // Goes through closeEvent, where the settings are saved.
    close();
}

void TfVarnik::actAboutExecute() {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("O programu"),
                    QStringLiteral("Varnik %1\n\nNastavení záznamového přístroje Varnik a "
                                   "stahování jeho záznamů.")
                        .arg(QLatin1String(ProgramVersion)),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.setIconPixmap(windowIcon().pixmap(32, 32));
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}
