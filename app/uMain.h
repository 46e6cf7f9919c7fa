#pragma once
// TfVarnik: the MDI main window. It owns the instrument session (the program's only serial port)
// and the two port settings, and every exchange with the instrument is one of its members: each
// hands its work to the session thread and waits for the result.

#include "files/FileFormats.h"

#include "platform/CancelToken.h"
#include "platform/DateTime.h"
#include "protocol/Records.h"
#include "serial/uComPort.h"

#include <QList>
#include <QMainWindow>
#include <QStringList>

#include <cstdint>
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
class TSessionThread;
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

    // The session, its thread, the port settings and the port (the session's; touched here only
    // while no exchange runs).
    std::unique_ptr<TInstrumentSession> Session;
    TSessionThread* SessionThread = nullptr;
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

    // Connection.
    void Connect();
    void Disconnect();

    // Exchanges; each runs on the session thread while this thread waits (see TSessionThread).
    void SendCommand(const std::string& command, bool check);
    int32_t ReadBlockHeader();
    void ReadCatalog(std::vector<TCatalogRecord>& catalog);
    void ReadRecords(uint32_t index, std::vector<TFSData>& records);
    // The same, each sample handed to `sink` as it arrives (on the session's thread).
    void ReadRecords(uint32_t index, IRecordSink& sink);
    void ReadTriggerConfig(uint8_t& triggerSource, int32_t& count, float& timer, uint8_t& extRising,
                           uint8_t& extFalling, float& alarmLow, float& alarmHigh,
                           float& alarmTInt);
    void WriteTriggerConfig(uint8_t triggerSource, int32_t count, float timer, uint8_t extRising,
                            uint8_t extFalling, float alarmLow, float alarmHigh, float alarmTInt);
    void SetInstrumentDate(TDateTime date);
    void SetInstrumentTime(TDateTime time);
    void ReadErrorQueue(QStringList& lines);
    void SaveSettingsBank(uint16_t bank);
    void RecallSettingsBank(uint16_t bank);
    void StartAcquisition();
    void AbortAcquisition();
    void EraseCard();

    // Enabling rules, asked for every action whenever the program falls idle.
    // Connected, and not waiting for the instrument to finish an interrupted answer.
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

    // What the terminal and the clock window are handed of the instrument.
    TInstrumentLink DialogLink();
    // Runs one exchange on the session thread and waits for it; with `cancel`, the progress window
    // offers it.
    void ShowOpenedFile(const QString& fileName, TRecording built);
    void RunExchange(const std::function<void(TInstrumentSession&)>& exchange,
                     TCancelToken* cancel = nullptr);
    void SessionSettling(bool settling);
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

    QLabel* stSettling = nullptr; // the status bar's word while an interrupted answer drains
    bool Settling = false;
    bool CloseWhenIdle = false; // a close asked for while an exchange ran
    QString IniPath, IniReadPath;
    bool IniInConfigFolder = false;
    bool Destroyed = false;
    bool Updating = false;
    std::vector<std::pair<QAction*, TUpdateRule>> UpdateRules;
    std::vector<QAction*> WindowListActions;
};

extern TfVarnik* fVarnik;
