/*
 * Lists archived recordings in a table window and hands the file of the chosen one to an opener
 * callback. A search reads the filter fields on the GUI thread, queries the index on a thread of
 * its own and posts the result back, where it replaces the model's list and SearchDone follows.
 * The menu action reads the INI file on each click and makes a window only when that names an
 * archive folder; the window's store option is read from and written to the same file. The window
 * deletes itself on close, possibly with a search still running, so only the GUI thread may touch
 * it.
 */
#include "app/uArchive.h"

#include "archive/ArchiveFolder.h"
#include "archive/ArchiveIndex.h"

#include "dialogs/MessageBoxes.h"
#include "platform/Cp1250.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <filesystem>
#include <thread>

namespace {

const char* const Columns[] = {"Přístroj", "Karta", "Pozice",  "Začátek", "Konec",
                               "Vzorků",   "Úplný", "SHA-256", "Staženo"};
// Nine headings make this 9. The switch in `data` and the widths in the TfArchive constructor
// follow the order of the headings by position, so a new column must be put into all three.
constexpr int ColumnCount = int(sizeof Columns / sizeof Columns[0]);

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

} // namespace

// Replaces the list whole. The reset makes the view forget its rows and selection, and a pointer
// got earlier from At is no longer valid afterwards.
void TArchiveModel::SetRecordings(std::vector<TArchivedRecording> recordings) {
    beginResetModel();
    Recordings = std::make_shared<const std::vector<TArchivedRecording>>(std::move(recordings));
    endResetModel();
}

// Null for a row outside the list, which callers rely on: an invalid index has row -1, so a view
// with no current row ends here too.
const TArchivedRecording* TArchiveModel::At(int row) const {
    if (!Recordings || row < 0 || row >= int(Recordings->size()))
        return nullptr;
    return &(*Recordings)[size_t(row)];
}

// A valid parent is a cell, and a cell of a table has no children; without the test each cell
// would claim the whole list below it.
int TArchiveModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !Recordings ? 0 : int(Recordings->size());
}

int TArchiveModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Cells are made on demand from the record, so a long list costs text only for the rows the view
// asks about. Roles other than display get an empty value, which leaves alignment, colour and font
// to the view.
QVariant TArchiveModel::data(const QModelIndex& index, int role) const {
    const TArchivedRecording* r = At(index.row());
    if (!r || role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        return Text(r->Instrument);
    case 1:
        return QString::number(r->Card);
    case 2:
        return QString::number(r->Position);
    case 3:
        return Text(r->FirstSample);
    case 4:
        return Text(r->LastSample);
    case 5:
        return QString::number(r->Samples);
    case 6:
        return QString::fromUtf8(r->Complete ? "ano" : "ne");
    case 7:
        return Text(r->Sha256);
    case 8:
        return Text(r->Downloaded);
    }
    return {};
}

QVariant TArchiveModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return QString::fromUtf8(Columns[section]);
}

TfArchive::TfArchive(QWidget* owner, std::string folder, std::string database,
                     std::function<void(const QStringList&)> open)
    : QWidget(owner, Qt::Window), Folder(std::move(folder)), Database(std::move(database)),
      Open(std::move(open)), Alive(std::make_shared<bool>(true)) {
    setObjectName(QStringLiteral("fArchive"));
    setWindowTitle(QStringLiteral("Archiv"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* filters = new QFormLayout;
    // Makes one filter field with its label and hint. Enter in a field starts the same search as
    // the button.
    auto edit = [&](const char* name, const char* label, const char* hint) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setPlaceholderText(QString::fromUtf8(hint));
        connect(e, &QLineEdit::returnPressed, this, &TfArchive::btnSearchClick);
        filters->addRow(QString::fromUtf8(label), e);
        return e;
    };
    eInstrument = edit("eInstrument", "Přístroj:", "všechny");
    eFrom = edit("eFrom", "Od:", "RRRR-MM-DD [HH:MM:SS]");
    eTo = edit("eTo", "Do:", "RRRR-MM-DD [HH:MM:SS]");
    eText = edit("eText", "Text v názvu:", "");
    btnSearch = new QPushButton(QStringLiteral("Hledat"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnOpen = new QPushButton(QString::fromUtf8("Otevřít"), this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    lView = new QTableView(this);
    lView->setObjectName(QStringLiteral("lView"));
    lView->setModel(&Model);
    lView->setSelectionBehavior(QAbstractItemView::SelectRows);
    lView->setSelectionMode(QAbstractItemView::SingleSelection);
    lView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Fixed row heights spare the view from measuring the content of rows, for the same reason as
    // the fixed column widths below.
    lView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lView->verticalHeader()->hide();
    lView->horizontalHeader()->setStretchLastSection(true);
    lView->setWordWrap(false);
    // Fixed widths: the list may hold a hundred thousand recordings, too many to measure.
    const int widths[ColumnCount] = {110, 45, 50, 150, 150, 70, 45, 190, 150};
    // The widths add up to 960, which the 1020 pixels of the window below hold with room for
    // margins and a scroll bar; the last column takes what is left over.
    for (int c = 0; c < ColumnCount; ++c)
        lView->setColumnWidth(c, widths[c]);
    lStatus = new QLabel(this);
    lStatus->setObjectName(QStringLiteral("lStatus"));
    lStatus->setTextFormat(Qt::PlainText);
    connect(btnSearch, &QPushButton::clicked, this, &TfArchive::btnSearchClick);
    connect(btnOpen, &QPushButton::clicked, this, &TfArchive::btnOpenClick);
    connect(lView, &QTableView::doubleClicked, this, &TfArchive::btnOpenClick);
    cbStoreDownloads = new QCheckBox(QString::fromUtf8("Ukládat každé stažení do archivu"), this);
    cbStoreDownloads->setObjectName(QStringLiteral("cbStoreDownloads"));
    cbStoreDownloads->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lStatus, 1);
    buttons->addWidget(btnSearch);
    buttons->addWidget(btnOpen);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(cbStoreDownloads);
    layout->addWidget(lView, 1);
    layout->addLayout(buttons);
    resize(1020, 480);
    // The first search, with empty filters, fills the list. It must come last, since it uses the
    // fields, the button and the status label; its result is queued, so it arrives only once the
    // event loop runs again.
    btnSearchClick();
}

TfArchive::~TfArchive() {
    *Alive = false;
}

// Starts a search and returns at once; ShowResult ends it. The button stays disabled in between.
void TfArchive::btnSearchClick() {
    TArchiveFilter filter;
    filter.Instrument = eInstrument->text().trimmed().toStdString();
    filter.From = eFrom->text().trimmed().toStdString();
    filter.To = eTo->text().trimmed().toStdString();
    filter.Text = eText->text().toStdString();
    btnSearch->setEnabled(false);
    lStatus->setText(QString::fromUtf8("Hledám…"));
    QPointer<TfArchive> self(this);
    // The thread gets copies of the filter and both paths, so it needs nothing from the window.
    // `self` is only carried along here and looked at later, on the GUI thread.
    std::thread([self, filter, folder = Folder, database = Database] {
        auto found = std::make_shared<std::vector<TArchivedRecording>>();
        QString failure;
        try {
            // A folder of its own index that nothing was stored into yet holds no recordings.
            if (!database.empty() || std::filesystem::exists(folder)) {
                // The database is opened, used and closed within this block, all on the search
                // thread.
                auto db = OpenIndexDatabase(database, folder);
                TArchiveIndex index(*db);
                *found = index.Search(filter);
            }
        } catch (const Exception& e) {
            failure = QString::fromStdString(Cp1250ToUtf8(e.Message));
        }
        // Posted to the application object, since the window may be gone by now. The check of
        // `self` runs on the GUI thread, where the window is also deleted, so it cannot vanish
        // between the check and the call.
        QMetaObject::invokeMethod(
            qApp,
            [self, found, failure] {
                if (self)
                    self->ShowResult(found, failure);
            },
            Qt::QueuedConnection);
    }).detach();
}

// The box is set before `toggled` is connected, so showing the stored value does not write it back
// to the file.
void TfArchive::OfferStoreOption(const QString& iniPath) {
    IniPath = iniPath;
    cbStoreDownloads->setChecked(ReadArchiveSetup(iniPath).StoreDownloads);
    cbStoreDownloads->show();
    connect(cbStoreDownloads, &QCheckBox::toggled, this, [this](bool on) {
        TIniFile ini(QFile::encodeName(IniPath).toStdString());
        QString failure;
        // A file that exists but cannot be read would lose what it holds: it is left alone.
        if (ini.Unreadable())
            failure = QString::fromUtf8("Soubor nastavení nelze přečíst.");
        else
            try {
                ini.WriteInteger("Archive", "StoreDownloads", on ? 1 : 0);
                ini.UpdateFile();
            } catch (const Exception& e) {
                failure = QString::fromStdString(Cp1250ToUtf8(e.Message));
            }
        if (failure.isEmpty())
            return;
        // The box goes back to the value it had before the click. Unblocked, this change would
        // emit `toggled` again and try a second write.
        const QSignalBlocker quiet(cbStoreDownloads);
        cbStoreDownloads->setChecked(!on);
        ShowError(QString::fromUtf8("Nastavení nelze uložit\n") + IniPath + "\n" + failure, this);
    });
}

// Runs on the GUI thread for a success and a failure alike; both enable the button again and end
// with SearchDone. A failure leaves the earlier list in place.
void TfArchive::ShowResult(const std::shared_ptr<std::vector<TArchivedRecording>>& found,
                           const QString& failure) {
    btnSearch->setEnabled(true);
    if (failure.isEmpty()) {
        // The records are moved out, so `found` is spent after this and the count below is taken
        // from the model.
        Model.SetRecordings(std::move(*found));
        lStatus->setText(QString::fromUtf8("Záznamů: ") + QString::number(Model.rowCount()));
        if (Model.rowCount() > 0)
            lView->selectRow(0);
    } else {
        lStatus->setText(QString());
        ShowError(QString::fromUtf8("Archiv nelze prohledat\n") + failure, this);
    }
    emit SearchDone();
}

// Serves the button and a double click, and goes by the current row; with none, nothing happens.
void TfArchive::btnOpenClick() {
    const TArchivedRecording* r = Model.At(lView->currentIndex().row());
    if (!r)
        return;
    // The path is worked out from the folder and the recording's SHA-256. It is a copy, taken
    // before Open is called, because `r` points into a list that the next search replaces.
    const std::string file = TArchiveFolder::PathFor(Folder, r->Sha256);
    Open({QFile::decodeName(QByteArray::fromStdString(file))});
}

// `iniPath` is a function, not a value, so each click uses the path that holds at that moment.
// `owner` is the context of the connection, which ends with it.
void AddArchiveAction(QMenu* menu, QWidget* owner, std::function<QString()> iniPath,
                      std::function<void(const QStringList&)> open) {
    auto* action = new QAction(QStringLiteral("Archiv"), owner);
    action->setObjectName(QStringLiteral("actArchive"));
    QObject::connect(action, &QAction::triggered, owner, [owner, iniPath, open] {
        const QString iniFile = iniPath();
        const TIniFile ini(QFile::encodeName(iniFile).toStdString());
        // Only the folder is required. An empty Database is passed on as it is, and the search
        // then takes the index to be the folder's own.
        const std::string folder = ini.ReadString("Archive", "Folder", "");
        if (folder.empty()) {
            ShowInformation(QString::fromUtf8("Archiv není nastaven: v souboru nastavení chybí "
                                              "oddíl [Archive] s klíčem Folder.\n") +
                                iniFile,
                            owner);
            return;
        }
        auto* window =
            new TfArchive(owner, folder, ini.ReadString("Archive", "Database", ""), open);
        window->OfferStoreOption(iniFile);
        window->show();
    });
    menu->addAction(action);
}
