#pragma once
// TfVarnik: the MDI main window. It owns the instrument session (the program's only serial port)
// and the two port settings, and every exchange with the instrument is one of its members: each
// hands its work to the instrument controller and returns at once; what it brings goes to the
// continuation it was given, on the GUI thread, once it has ended.

#include "files/FileFormats.h"

#include "app/InstrumentController.h"
#include "platform/CancelToken.h"
#include "platform/DateTime.h"
#include "protocol/Records.h"
#include "protocol/Trigger.h"
#include "serial/uComPort.h"

#include <QList>
#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class QToolButton;
class ILine;
class TInstrumentSession;
class TFileWorker;
class TfDataSet;
struct TInstrumentLink;

class TfVarnik : public QMainWindow {
    Q_OBJECT

public:
    // `iniPath` empty: the executable's path with ".ini", or the user's configuration folder when
    // the executable's folder cannot be written. Tests pass their own file, and may pass a line of
    // their own in place of the port (always connected).
    explicit TfVarnik(const QString& iniPath = QString(), QWidget* parent = nullptr,
                      ILine* line = nullptr);
    ~TfVarnik() override;

    // An exchange's end: its failure (ECancelled for a cancel), or null.
    using TDone = TInstrumentController::TDone;
    // An exchange's end with what it read.
    template <class T> using TResult = std::function<void(std::exception_ptr failure, T& result)>;

    // The session, the port settings and the port (the session's; touched here only while no
    // exchange runs).
    std::unique_ptr<TInstrumentSession> Session;
    std::string PortName;
    int BaudRate = 0;
    TComPort& ComPort;

    // Components.
    QMdiArea* MdiArea = nullptr;
    QToolBar* tlBar = nullptr;
    QToolButton* tbConnect = nullptr;
    QLabel* stPanel0 = nullptr; // panel 0 of the status bar: the connection state
    QString dlgSaveFileName;    // the save dialog opens with the name chosen last time
    QString dlgOpenFileName;    // the open dialog opens in the folder of the file opened last

    QAction *actFileOpen, *actDataSaveAs, *actPortOptions, *actExit, *actDownload, *actTerminal,
        *actConnect, *actDisconnect, *actWindowClose, *actWindowCascade, *actWindowHorizontal,
        *actWindowVertical, *actWindowMinimizeAll, *actFormat, *actErrorQueue, *actConfig,
        *actDateTime, *actStoreSettings, *actLoadSettings, *actInit, *actAbort, *actAbout;
    QMenu *miFile, *miPort, *miVarnik, *miWindow, *miTile, *miHelp;

    // The INI file written at exit, and the one read at start (the same file, unless only the
    // other of the two places holds one so far).
    QString IniFileName() const { return IniPath; }
    QString IniReadFileName() const { return IniReadPath; }

    // Shell.
    void FormCreate();
    void FormDestroy();
    void LoadPortSettings(const QString& fileName);
    void SavePortSettings(const QString& fileName);

    // The controller of the instrument's exchanges: whether the line is busy, and its signals.
    TInstrumentController& Controller() { return *InstrumentController; }

    // Connection. Connect reports a failure itself; Disconnect cuts short whatever runs.
    void Connect(TDone done = {});
    void Disconnect(TDone done = {});

    // Exchanges, run by the controller. Each returns at once; `done` is called on this thread once
    // the exchange has ended. Without `done` a failure gets the standard report.
    void SendCommand(const std::string& command, bool check, TDone done = {});
    void ReadCatalog(TResult<std::vector<TCatalogRecord>> done);
    // Each sample is handed to `sink` as it arrives (on the session's thread); the sink must live
    // until `done`.
    void ReadRecords(uint32_t index, std::shared_ptr<IRecordSink> sink, TDone done);
    // A reply that does not convert leaves its value as `settings` had it.
    void ReadTriggerConfig(const TTriggerSettings& settings, TResult<TTriggerSettings> done);
    void WriteTriggerConfig(const TTriggerSettings& settings, TDone done = {});
    void SetInstrumentDate(TDateTime date, TDone done = {});
    void SetInstrumentTime(TDateTime time, TDone done = {});
    void ReadErrorQueue(TResult<QStringList> done);
    void SaveSettingsBank(uint16_t bank, TDone done = {});
    void RecallSettingsBank(uint16_t bank, TDone done = {});
    void StartAcquisition(TDone done = {});
    void AbortAcquisition(TDone done = {});
    void EraseCard(TDone done = {});

    // Enabling rules, asked for every action whenever the program falls idle.
    // Connected, no exchange under way, and not waiting for the instrument to finish an
    // interrupted answer; "Odpojit" whenever connected.
    void UpdateIfConnected(QAction* action);
    void UpdateIfDisconnected(QAction* action);
    void UpdateIfDatasetOpened(QAction* action);
    void UpdateActions();

    // Opens recording files or the program's CSV as dataset windows on the file worker, one after
    // another, and says why one cannot be opened; a cancel stops the rest of the list.
    void OpenRecordingFiles(const QStringList& names);
    // Writes the window's samples in the format, with its caption and origin, on the file worker;
    // the window stays open until the save has ended.
    void SaveDataSetAs(TfDataSet& dataSet, const QString& fileName, TFileFormat format);

    // Opening and saving, off this thread and never behind the instrument.
    std::unique_ptr<TFileWorker> FileWorker;

public slots:
    void actFileOpenExecute();
    void actDataSaveAsExecute();
    void actPortOptionsExecute();
    void actExitExecute();
    void actDownloadExecute();
    void actTerminalExecute();
    void actConnectExecute();
    void actDisconnectExecute();
    void actFormatExecute();
    void actErrorQueueExecute();
    void actConfigExecute();
    void actDateTimeExecute();
    void actStoreSettingsExecute();
    void actLoadSettingsExecute();
    void actInitExecute();
    void actAbortExecute();
    void actAboutExecute();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Files dropped on the window are opened as by "Otevřít".
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class TUpdateRule { Always, Connected, Disconnected, DatasetOpened, ChildWindows };

    using TKind = TInstrumentController::TKind;

    // What the terminal and the clock window are handed of the instrument.
    TInstrumentLink DialogLink();
    void ShowOpenedFile(const QString& fileName, TRecording built);
    // Starts one exchange; a failure without `done` gets the standard report.
    void RunExchange(TInstrumentController::TExchange exchange, TDone done,
                     TKind kind = TKind::Plain);
    // The line is free of exchanges of ours; an instrument action asked for meanwhile does nothing.
    bool LineBusy() const;
    void ControllerBusy(bool busy);
    void SessionSettling(bool settling);
    // The status bar counts down what the instrument still sends of an interrupted answer.
    void SessionDraining(quint64 discarded, bool known, quint64 owed, qint64 msLeft);
    // Downloads the catalog's record `index` into a new dataset window; with the catalog it came
    // from, a whole download also goes into the archive when the INI file asks for it.
    void ReadDataSet(uint32_t index,
                     std::shared_ptr<const std::vector<TCatalogRecord>> catalog = nullptr);
    void ChooseDataSet(std::shared_ptr<const std::vector<TCatalogRecord>> catalog, bool archived,
                       std::vector<bool> held, const QString& note);
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void ResolveIniPaths(const QString& iniPath);
    void RunFormDestroy();
    void BindConnectButton(QAction* action);
    void UpdateIfChildWindows(QAction* action);
    void UpdateWindowList();

    // The standard MDI window actions.
    void WindowClose();
    void WindowCascade();
    void WindowTileHorizontal();
    void WindowTileVertical();
    void WindowMinimizeAll();
    QList<QMdiSubWindow*> ChildWindows() const;

    TInstrumentController* InstrumentController = nullptr;
    QLabel* stBusy = nullptr;     // the status bar's word while an exchange runs
    QLabel* stSettling = nullptr; // the status bar's word while an interrupted answer drains
    bool Settling = false;
    QString IniPath, IniReadPath;
    bool IniInConfigFolder = false;
    bool Destroyed = false;
    bool Updating = false;
    std::vector<std::pair<QAction*, TUpdateRule>> UpdateRules;
    std::vector<QAction*> WindowListActions;
};

extern TfVarnik* fVarnik;
