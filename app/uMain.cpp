// TfVarnik: construction, actions, menus, tool bar and the enabling rules.

#include "app/uMain.h"

#include "session/InstrumentSession.h"

#include "app/Application.h"
#include "app/FileWorker.h"
#include "app/uArchive.h"
#include "app/uProgress.h"
#include "dialogs/Dialogs.h"
#include "recordings/uDataSet.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStyleOption>
#include <QToolBar>
#include <QToolButton>

#include <array>

// The resources live in a static library; outside any namespace, as the macro requires.
static void InitResources() {
    // A linker may leave out parts of a static library that nothing refers to. This call refers to
    // the resources and registers them; without it the ":/glyphs" folders could be missing and the
    // icons empty.
    Q_INIT_RESOURCE(varnik);
}

// Set by the constructor and cleared by the destructor, so it is null outside the life of the
// window.
TfVarnik* fVarnik = nullptr;

namespace {

// The image list, by index.
constexpr std::array<const char*, 12> Glyphs = {
    "00-varnik",          "01-open",          "02-save",
    "03-connect",         "04-disconnect",    "05-cascade",
    "06-tile-horizontal", "07-tile-vertical", "08-download",
    "09-error-queue",     "10-configuration", "11-terminal",
};

// Every size the build rendered, one folder each (":/glyphs/16/01-open.png").
QIcon Glyph(int index) {
    // The folder's name is also the pixel size: "16" adds a 16 x 16 image. An index past the table
    // throws from `at` instead of reading beyond it.
    QIcon icon;
    const QString name = QLatin1String(Glyphs.at(index)) + QLatin1String(".png");
    for (const QString& size :
         QDir(QStringLiteral(":/glyphs")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        icon.addFile(QStringLiteral(":/glyphs/") + size + QLatin1Char('/') + name,
                     QSize(size.toInt(), size.toInt()));
    return icon;
}

// The tool bar's separators are 8 pixels wide, wider than the style's own.
class TToolSeparator : public QWidget {
public:
    explicit TToolSeparator(QWidget* parent) : QWidget(parent) { setFixedWidth(8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        // The flag describes the tool bar, not the line: in a horizontal bar the style draws the
        // separator upright.
        option.state |= QStyle::State_Horizontal;
        style()->drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &option, &painter, this);
    }
};

// UpdateActions runs each time the event loop is about to wait, and a change notifies the widgets
// of the action. Setting only what differs keeps an idle window quiet.
void SetEnabled(QAction* action, bool enabled) {
    if (action->isEnabled() != enabled)
        action->setEnabled(enabled);
}

} // namespace

// ComPort is taken from the session, so Session has to be declared before it in the class: members
// are initialised in the order of declaration, whatever the order written here.
TfVarnik::TfVarnik(const QString& iniPath, QWidget* parent, ILine* line)
    : QMainWindow(parent), Session(line ? std::make_unique<TInstrumentSession>(*line)
                                        : std::make_unique<TInstrumentSession>()),
      ComPort(Session->Port()) {
    // Before the first Glyph call, which sets the window icon below.
    InitResources();
    // The controller works on the session owned by this window, and so must never outlive it; the
    // destructor sees to that.
    InstrumentController = new TInstrumentController(*Session, this);
    connect(InstrumentController, &TInstrumentController::BusyChanged, this,
            &TfVarnik::ControllerBusy);
    connect(InstrumentController, &TInstrumentController::DrainingChanged, this,
            &TfVarnik::SessionSettling);
    connect(InstrumentController, &TInstrumentController::DrainProgress, this,
            &TfVarnik::SessionDraining);
    FileWorker = std::make_unique<TFileWorker>();
    fVarnik = this;
    TfProgress::SetHomeWindow(this);
    setObjectName(QStringLiteral("fVarnik"));
    setWindowTitle(QStringLiteral("Varnik"));
    setWindowIcon(Glyph(0));
    setFont(FormFont());
    // No menu for hiding the tool bar.
    setContextMenuPolicy(Qt::NoContextMenu);

    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    // clInactiveCaption of the classic Windows scheme.
    MdiArea->setBackground(QColor(191, 205, 219));
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(MdiArea);

    // The actions come first, because the menus and the tool bar take them from the members that
    // CreateActions fills.
    CreateActions();
    setAcceptDrops(true);
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();

    // 651 x 538 is the client area below the menu bar, centred on the desktop when restored.
    resize(651, 538 + menuBar()->sizeHint().height());
    // The frame is centred in the area left free by task bars and panels. With no primary screen
    // the position is left to the window system.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    ResolveIniPaths(iniPath);

    // `aboutToBlock` comes when the event loop has nothing more to handle, so the enabling rules
    // are checked after each burst of events, and the code that changes a state need not call
    // UpdateActions itself.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &TfVarnik::UpdateActions);

    // A failure at start is shown, and the window is still built. An exception leaving the
    // constructor would mean that the destructor never runs.
    try {
        FormCreate();
    } catch (...) {
        TApplication::ShowCurrentException();
    }
    // Rule-bound actions were created disabled; this gives them their first real state before the
    // window is shown.
    UpdateActions();
}

TfVarnik::~TfVarnik() {
    // First of all, so that the dispatcher no longer calls UpdateActions on a window being taken
    // apart.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        disconnect(dispatcher, nullptr, this, nullptr);
    // A window destroyed without having been closed still gets its FormDestroy; after a close it
    // has already run.
    if (!Destroyed)
        RunFormDestroy();
    // A save reads a window's samples: the file thread ends before the windows go.
    FileWorker.reset();
    // The controller, with its thread, goes before the session it runs on; what runs is cut short.
    delete InstrumentController;
    // Left to the parent, the controller would be deleted with the other child objects, after the
    // members, Session among them. The pointer is cleared because UpdateActions and closeEvent
    // test it.
    InstrumentController = nullptr;
    // Only if it still names this window: a second one made meanwhile would have put itself there.
    if (fVarnik == this)
        fVarnik = nullptr;
}

// The close is never refused. What runs is told to stop first, then FormDestroy is run, and the
// object itself lives on until its owner deletes it.
void TfVarnik::closeEvent(QCloseEvent* event) {
    // A save cut short leaves the old file as it was.
    FileWorker->CancelAll();
    // What runs is cut short; the window does not wait for it, and the worker is joined as the
    // window goes.
    if (InstrumentController) {
        InstrumentController->CancelAll();
        InstrumentController->CancelSettling();
    }
    if (!Destroyed)
        RunFormDestroy();
    event->accept();
}

void TfVarnik::RunFormDestroy() {
    // Set before the call, so that FormDestroy runs once even if it throws or if another close
    // event comes while it is at work. The exception is shown here, since it must not leave the
    // destructor.
    Destroyed = true;
    try {
        FormDestroy();
    } catch (...) {
        TApplication::ShowCurrentException();
    }
}

// Builds the actions from a table. Each row is made into a QAction, stored in the member it names
// and entered into UpdateRules, so a new action needs a member, a row here and a place in a menu
// or the tool bar.
void TfVarnik::CreateActions() {
    struct TActionRow {
        // A pointer to member: it says which QAction field of the window the loop below fills.
        QAction* TfVarnik::*Member;
        const char* Name;
        const char* Caption;
        // An empty sequence means no shortcut.
        QKeySequence Shortcut;
        // An index into Glyphs, or -1 for no icon.
        int Image;
        void (TfVarnik::*Execute)();
        // Decides when UpdateActions enables the action, and whether it starts enabled.
        TUpdateRule Rule;
    };
    using R = TUpdateRule;
    // The first row, for example, gives "Otevřít" with Ctrl+O and image 1, "01-open". Its rule is
    // Always, so it is enabled from the start and no update changes it.
    const TActionRow actionRows[] = {
        {&TfVarnik::actFileOpen, "actFileOpen", "Otevřít", QKeySequence(Qt::CTRL | Qt::Key_O), 1,
         &TfVarnik::actFileOpenExecute, R::Always},
        {&TfVarnik::actDataSaveAs, "actDataSaveAs", "Uložit jako",
         QKeySequence(Qt::CTRL | Qt::Key_S), 2, &TfVarnik::actDataSaveAsExecute, R::DatasetOpened},
        {&TfVarnik::actPortOptions,
         "actPortOptions",
         "Nastavení",
         {},
         -1,
         &TfVarnik::actPortOptionsExecute,
         R::Disconnected},
        {&TfVarnik::actExit, "actExit", "Konec", {}, -1, &TfVarnik::actExitExecute, R::Always},
        {&TfVarnik::actDownload, "actDownload", "Download dat", QKeySequence(Qt::CTRL | Qt::Key_D),
         8, &TfVarnik::actDownloadExecute, R::Connected},
        {&TfVarnik::actTerminal, "actTerminal", "Terminál", QKeySequence(Qt::CTRL | Qt::Key_C), 11,
         &TfVarnik::actTerminalExecute, R::Connected},
        {&TfVarnik::actConnect,
         "actConnect",
         "Připojit",
         {},
         3,
         &TfVarnik::actConnectExecute,
         R::Disconnected},
        {&TfVarnik::actDisconnect,
         "actDisconnect",
         "Odpojit",
         {},
         4,
         &TfVarnik::actDisconnectExecute,
         R::Connected},
        {&TfVarnik::actWindowClose,
         "actWindowClose",
         "Zavřít",
         {},
         -1,
         &TfVarnik::WindowClose,
         R::ChildWindows},
        {&TfVarnik::actWindowCascade,
         "actWindowCascade",
         "Kaskáda",
         {},
         5,
         &TfVarnik::WindowCascade,
         R::ChildWindows},
        {&TfVarnik::actWindowHorizontal,
         "actWindowHorizontal",
         "Horizontálně",
         {},
         6,
         &TfVarnik::WindowTileHorizontal,
         R::ChildWindows},
        {&TfVarnik::actWindowVertical,
         "actWindowVertical",
         "Vertikálně",
         {},
         7,
         &TfVarnik::WindowTileVertical,
         R::ChildWindows},
        {&TfVarnik::actWindowMinimizeAll,
         "actWindowMinimizeAll",
         "Minimalizovat vše",
         {},
         -1,
         &TfVarnik::WindowMinimizeAll,
         R::ChildWindows},
        {&TfVarnik::actFormat,
         "actFormat",
         "Formátovat kartu",
         {},
         -1,
         &TfVarnik::actFormatExecute,
         R::Connected},
        {&TfVarnik::actErrorQueue,
         "actErrorQueue",
         "Chybová hlášení",
         {},
         9,
         &TfVarnik::actErrorQueueExecute,
         R::Connected},
        {&TfVarnik::actConfig,
         "actConfig",
         "Konfigurace Varniku",
         {},
         10,
         &TfVarnik::actConfigExecute,
         R::Connected},
        {&TfVarnik::actDateTime,
         "actDateTime",
         "Datum a čas",
         {},
         -1,
         &TfVarnik::actDateTimeExecute,
         R::Connected},
        {&TfVarnik::actStoreSettings,
         "actStoreSettings",
         "Uložit nastavení",
         {},
         -1,
         &TfVarnik::actStoreSettingsExecute,
         R::Connected},
        {&TfVarnik::actLoadSettings,
         "actLoadSettings",
         "Načíst nastavení",
         {},
         -1,
         &TfVarnik::actLoadSettingsExecute,
         R::Connected},
        {&TfVarnik::actInit,
         "actInit",
         ":INITialize",
         {},
         -1,
         &TfVarnik::actInitExecute,
         R::Connected},
        {&TfVarnik::actAbort,
         "actAbort",
         ":ABORt",
         {},
         -1,
         &TfVarnik::actAbortExecute,
         R::Connected},
        {&TfVarnik::actAbout,
         "actAbout",
         "O programu",
         {},
         -1,
         &TfVarnik::actAboutExecute,
         R::Always},
    };

    for (const TActionRow& row : actionRows) {
        QAction* action = new QAction(QString::fromUtf8(row.Caption), this);
        action->setObjectName(QLatin1String(row.Name));
        if (row.Image >= 0)
            action->setIcon(Glyph(row.Image));
        if (!row.Shortcut.isEmpty()) {
            action->setShortcut(row.Shortcut);
            action->setShortcutContext(Qt::WindowShortcut);
        }
        // The window actions start disabled, like every rule-bound action, until the first
        // update.
        action->setEnabled(row.Rule == R::Always);
        // `execute` is copied into the handler, because the table is local and is gone by the time
        // an action fires.
        connect(action, &QAction::triggered, this,
                ReportingHandler([this, execute = row.Execute] { (this->*execute)(); }));
        // Shortcuts work wherever the focus is in the window, menus closed or not.
        addAction(action);
        this->*row.Member = action;
        // The window is the parent of the actions, so these pointers hold as long as it does.
        UpdateRules.emplace_back(action, row.Rule);
    }
}

void TfVarnik::CreateMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    // Makes a menu of the bar, which owns it. The enabling rules are checked just before it opens,
    // so it does not show a state left from earlier.
    auto menu = [this, bar](const char* name, const char* caption) {
        QMenu* m = bar->addMenu(QString::fromUtf8(caption));
        m->setObjectName(QLatin1String(name));
        connect(m, &QMenu::aboutToShow, this, &TfVarnik::UpdateActions);
        return m;
    };

    miFile = menu("miFile", "Soubor");
    miFile->addAction(actFileOpen);
    miFile->addAction(actDataSaveAs);
    // The path is read when the action is used, not now: the constructor calls ResolveIniPaths
    // only after the menus are made.
    AddArchiveAction(
        miFile, this, [this] { return IniReadPath; },
        [this](const QStringList& names) { OpenRecordingFiles(names); });
    miFile->addSeparator()->setObjectName(QStringLiteral("N3"));
    miFile->addAction(actExit);

    miPort = menu("miPort", "Port");
    miPort->addAction(actConnect);
    miPort->addAction(actDisconnect);
    miPort->addSeparator()->setObjectName(QStringLiteral("N4"));
    miPort->addAction(actPortOptions);

    miVarnik = menu("miVarnik", "Varnik");
    miVarnik->addActions({actDownload, actTerminal, actErrorQueue, actConfig, actDateTime});
    miVarnik->addSeparator()->setObjectName(QStringLiteral("N6"));
    miVarnik->addActions({actInit, actAbort});
    miVarnik->addSeparator()->setObjectName(QStringLiteral("N5"));
    miVarnik->addActions({actLoadSettings, actStoreSettings});
    miVarnik->addSeparator()->setObjectName(QStringLiteral("N2"));
    miVarnik->addAction(actFormat);

    miWindow = menu("miWindow", "Okno");
    miWindow->addSeparator()->setObjectName(QStringLiteral("N1"));
    miWindow->addAction(actWindowCascade);
    miTile = miWindow->addMenu(QStringLiteral("Uspořádat"));
    miTile->setObjectName(QStringLiteral("miTile"));
    // The submenu is not made by `menu`, so it needs this connection of its own.
    connect(miTile, &QMenu::aboutToShow, this, &TfVarnik::UpdateActions);
    miTile->addAction(actWindowHorizontal);
    miTile->addAction(actWindowVertical);
    miWindow->addAction(actWindowMinimizeAll);
    miWindow->addAction(actWindowClose);
    // Added after the connection that `menu` made, so UpdateActions runs first and the window list
    // second: Qt calls slots in the order they were connected.
    connect(miWindow, &QMenu::aboutToShow, this, &TfVarnik::UpdateWindowList);

    miHelp = menu("miHelp", "Nápověda");
    miHelp->addAction(actAbout);
}

void TfVarnik::CreateToolBar() {
    tlBar = new QToolBar(QStringLiteral("tlBar"), this);
    tlBar->setObjectName(QStringLiteral("tlBar"));
    tlBar->setMovable(false);
    tlBar->setFloatable(false);
    tlBar->setIconSize(QSize(16, 16));
    tlBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addToolBar(Qt::TopToolBarArea, tlBar);

    // Makes one button bound to an action. The bar's own addAction would not give the name, focus
    // and raise settings made here.
    auto button = [this](const char* name, QAction* action) {
        QToolButton* b = new QToolButton(tlBar);
        b->setObjectName(QLatin1String(name));
        b->setAutoRaise(true);
        // A click leaves the keyboard focus where it was, in the child window being worked in.
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(16, 16));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // The button takes icon, tool tip and enabled state from the action, so UpdateActions need
        // not know about buttons.
        b->setDefaultAction(action);
        tlBar->addWidget(b);
        return b;
    };
    auto separator = [this] { tlBar->addWidget(new TToolSeparator(tlBar)); };

    // The one button kept in a member, because BindConnectButton later changes its action.
    tbConnect = button("tbConnect", actConnect);
    separator();
    button("tbDataSaveAs", actDataSaveAs);
    separator();
    button("tbDownload", actDownload);
    button("tbTerminal", actTerminal);
    separator();
    button("tbConfig", actConfig);
    button("tbErrorQueue", actErrorQueue);
}

// `setDefaultAction` adds the new action to the button but leaves the old one in its list, so the
// old one is taken out first. Binding the same action again removes nothing.
void TfVarnik::BindConnectButton(QAction* action) {
    if (QAction* old = tbConnect->defaultAction(); old && old != action)
        tbConnect->removeAction(old);
    tbConnect->setDefaultAction(action);
}

// Enabling --------------------------------------------------------------------------------------

void TfVarnik::UpdateIfConnected(QAction* action) {
    // While an exchange runs, or the instrument is still sending the rest of an interrupted answer,
    // no command may go out; a disconnect stays usable, so that it can end the wait.
    SetEnabled(action,
               Session->Connected() && (action == actDisconnect || (!Settling && !LineBusy())));
}

// While a connect is on its way, with the session not yet connected and the line busy, this turns
// off both the connect and the port options; the actions that need a connection are off as well.
void TfVarnik::UpdateIfDisconnected(QAction* action) {
    // Not while a connect or a disconnect is still on its way.
    SetEnabled(action, !Session->Connected() && !LineBusy());
}

void TfVarnik::UpdateIfDatasetOpened(QAction* action) {
    // The class itself; a class derived from it does not count.
    auto isDataSet = [](const QObject* object) {
        // Comparing meta objects demands the exact class, where `qobject_cast` would also accept a
        // derived one. A null object, such as a subwindow without a widget, gives false.
        return object && object->metaObject() == &TfDataSet::staticMetaObject;
    };
    const QMdiSubWindow* child = MdiArea->currentSubWindow();
    // The dataset may be the subwindow itself or the widget inside it, so both are tried; with no
    // current subwindow the action is off.
    SetEnabled(action, child && (isDataSet(child) || isDataSet(child->widget())));
}

void TfVarnik::UpdateIfChildWindows(QAction* action) {
    SetEnabled(action, !ChildWindows().isEmpty());
}

// Called from the idle event loop, from menus about to open and at the end of the constructor.
// Without a controller, as during destruction, it does nothing.
void TfVarnik::UpdateActions() {
    // Enabling an action notifies its widgets synchronously; nothing here may run twice at once.
    if (Updating || !InstrumentController)
        return;
    Updating = true;
    // An example: connected, with an exchange running. Of the Connected rows only actDisconnect
    // stays enabled, and the Disconnected rows are off; once the line is free and settled, the
    // next pass enables the other Connected rows.
    for (const auto& [action, rule] : UpdateRules) {
        switch (rule) {
        // Enabled when created, and left alone here.
        case TUpdateRule::Always:
            break;
        case TUpdateRule::Connected:
            UpdateIfConnected(action);
            break;
        case TUpdateRule::Disconnected:
            UpdateIfDisconnected(action);
            break;
        case TUpdateRule::DatasetOpened:
            UpdateIfDatasetOpened(action);
            break;
        case TUpdateRule::ChildWindows:
            UpdateIfChildWindows(action);
            break;
        }
    }
    Updating = false;
}
