// TfProgress: shown, moved and closed for the exchanges, which run on the session thread.

#include "app/uProgress.h"

#include "app/uMain.h"
#include "dialogs/Dialogs.h"
#include "dialogs/QtText.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cstdint>

TfProgress* fProgress = nullptr;

namespace {

// The client area without and with the cancel row.
constexpr int FormWidth = 394;
constexpr int FormHeight = 53;
constexpr int CancelRowHeight = 33;

// The bar's own range: an empty range would turn it into a busy indicator, which animates.
int BarMaximum(int maximum) {
    return std::max(maximum, 1);
}

int BarPosition(int position, int maximum) {
    return maximum <= 0 ? 0 : std::clamp(position, 0, maximum);
}

} // namespace

TfProgress::TfProgress(QWidget* parent, bool shared)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
    if (shared)
        fProgress = this;
    setObjectName(QStringLiteral("fProgress"));
    setFont(FormFont());
    setFixedSize(FormWidth, FormHeight);

    lText = new QLabel(this);
    lText->setObjectName(QStringLiteral("lText"));
    lText->setGeometry(8, 8, 378, 13);

    pgBar = new QProgressBar(this);
    pgBar->setObjectName(QStringLiteral("pgBar"));
    pgBar->setGeometry(8, 27, 378, 16);
    // Without the percentage the bar repaints itself only when its fill moves by a pixel.
    pgBar->setTextVisible(false);
    pgBar->setRange(0, 100);
    pgBar->setValue(0);

    btnCancel = new QPushButton(QStringLiteral("Přerušit"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(FormWidth - 8 - 75, FormHeight, 75, 25);
    btnCancel->setAutoDefault(false);
    btnCancel->hide();
    connect(btnCancel, &QPushButton::clicked, this, &TfProgress::CancelExecute);
}

TfProgress::~TfProgress() {
    if (fProgress == this)
        fProgress = nullptr;
}

void TfProgress::Start(const std::string& caption, const std::string& text, int maximum) {
    setWindowTitle(FromCp1250(caption));
    lText->setText(FromCp1250(text));
    Maximum = maximum;
    pgBar->setMaximum(BarMaximum(maximum));
    pgBar->setValue(0);
    btnCancel->setVisible(Cancel != nullptr);
    setFixedSize(FormWidth, FormHeight + (Cancel ? CancelRowHeight : 0));
    if (!isVisible()) {
        CentreOver(this, fVarnik);
        show();
    }
}

void TfProgress::SetPosition(int position) {
    const int value = BarPosition(position, Maximum);
    const int shown = pgBar->value();
    if (value == shown)
        return;
    // A download moves the bar every 16 bytes. Handing the bar a value costs it a style query, so
    // it gets one only when its fill can move by a pixel.
    const int64_t moved = value > shown ? int64_t(value) - shown : int64_t(shown) - value;
    if (value != 0 && value != Maximum && moved * pgBar->width() < BarMaximum(Maximum))
        return;
    pgBar->setValue(value);
}

void TfProgress::SetRange(int position, int maximum) {
    Maximum = maximum;
    pgBar->setMaximum(BarMaximum(maximum));
    pgBar->setValue(BarPosition(position, maximum));
}

void TfProgress::Close() {
    hide();
}

void TfProgress::OfferCancel(TCancelToken* cancel) {
    Cancel = cancel;
}

void TfProgress::CancelExecute() {
    if (Cancel)
        Cancel->Cancel();
}

void TfProgress::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && Cancel) {
        CancelExecute();
        return;
    }
    QWidget::keyPressEvent(event);
}

TProgressRelay::TProgressRelay(QObject* guiThreadObject, TfProgress* window)
    : Gui(guiThreadObject), Window(window) {}

void TProgressRelay::SetMaximum(int maximum) {
    Maximum = maximum;
    Step = std::max(maximum / 1000, 1);
}

void TProgressRelay::Start(const std::string& caption, const std::string& text, int maximum) {
    SetMaximum(maximum);
    Carried = 0;
    Shared->Position = 0;
    QMetaObject::invokeMethod(
        Gui,
        [window = Window, caption, text, maximum] {
            if (TfProgress* shown = window ? window : fProgress)
                shown->Start(caption, text, maximum);
        },
        Qt::QueuedConnection);
}

void TProgressRelay::SetPosition(int position) {
    // Each carry costs this thread an allocation and a wake-up of the GUI thread, which then
    // competes with it for the machine: at a position every sixteen bytes that is a tenth of the
    // download's time.
    if (position != Maximum && position >= Carried && position - Carried < Step)
        return;
    Carried = position;
    // Sequentially consistent: a position stored while one is pending is seen by that one.
    Shared->Position.store(position);
    if (Shared->Pending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        Gui,
        [window = Window, shared = Shared] {
            shared->Pending.store(false);
            if (TfProgress* shown = window ? window : fProgress)
                shown->SetPosition(shared->Position.load());
        },
        Qt::QueuedConnection);
}

void TProgressRelay::SetRange(int position, int maximum) {
    SetMaximum(maximum);
    Carried = position;
    Shared->Position = position;
    QMetaObject::invokeMethod(
        Gui,
        [window = Window, position, maximum] {
            if (TfProgress* shown = window ? window : fProgress)
                shown->SetRange(position, maximum);
        },
        Qt::QueuedConnection);
}

void TProgressRelay::Close() {
    QMetaObject::invokeMethod(
        Gui,
        [window = Window] {
            if (TfProgress* shown = window ? window : fProgress)
                shown->Close();
        },
        Qt::QueuedConnection);
}
