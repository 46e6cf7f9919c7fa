// TfProgress: shown, moved and closed for the exchanges, which run on the session thread.

#include "app/uProgress.h"

#include "dialogs/Dialogs.h"
#include "dialogs/QtText.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cstdint>

TfProgress* fProgress = nullptr;

namespace {

QPointer<QWidget> HomeWindow;

// The client area without and with the cancel row.
constexpr int FormWidth = 394;
constexpr int FormHeight = 53;
constexpr int CancelRowHeight = 33;
// The line under the bar that counts a download's samples.
constexpr int CountRowHeight = 18;
// How often that line changes at most, so that it stays readable and cheap.
constexpr qint64 CountEveryMs = 250;

qint64 NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// "1:05", "12:00:07".
QString Duration(qint64 seconds) {
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    const QString ms = QStringLiteral("%1:%2")
                           .arg(m, h ? 2 : 1, 10, QLatin1Char('0'))
                           .arg(s, 2, 10, QLatin1Char('0'));
    return h ? QStringLiteral("%1:%2").arg(h).arg(ms) : ms;
}

// The bar's own range: an empty range would turn it into a busy indicator, which animates.
int BarMaximum(int maximum) {
    return std::max(maximum, 1);
}

int BarPosition(int position, int maximum) {
    return maximum <= 0 ? 0 : std::clamp(position, 0, maximum);
}

} // namespace

void TfProgress::SetHomeWindow(QWidget* window) {
    HomeWindow = window;
}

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

    lCount = new QLabel(this);
    lCount->setObjectName(QStringLiteral("lCount"));
    lCount->setTextFormat(Qt::PlainText);
    lCount->setGeometry(8, FormHeight - 4, 378, 13);
    lCount->hide();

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
    FirstAt = -1;
    CountShownAt = -1;
    lCount->clear();
    Layout();
    if (!isVisible()) {
        CentreOver(this, HomeWindow);
        show();
        // With a cancel on offer the window takes the keyboard, as a progress dialog does, so that
        // Esc, Space and Enter reach "Přerušit" wherever the focus was.
        if (Cancel) {
            activateWindow();
            btnCancel->setFocus();
        }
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
    ShowCount(position);
}

void TfProgress::Layout() {
    const int count = ItemBytes > 0 ? CountRowHeight : 0;
    lCount->setVisible(count > 0);
    btnCancel->setVisible(Cancel != nullptr);
    btnCancel->move(FormWidth - 8 - 75, FormHeight + count);
    setFixedSize(FormWidth, FormHeight + count + (Cancel ? CancelRowHeight : 0));
}

void TfProgress::CountItems(int itemBytes) {
    ItemBytes = std::max(itemBytes, 0);
    Layout();
}

void TfProgress::ShowCount(int position) {
    if (ItemBytes <= 0)
        return;
    const qint64 now = NowMs();
    if (FirstAt < 0) {
        FirstAt = now;
        FirstPosition = position;
    }
    if (CountShownAt >= 0 && now - CountShownAt < CountEveryMs && position != Maximum)
        return;
    CountShownAt = now;
    const qint64 received = position / ItemBytes;
    const qint64 all = (int64_t(Maximum) + ItemBytes - 1) / ItemBytes;
    QString text = QStringLiteral("%1 z %2 vzorků").arg(received).arg(all);
    const qint64 elapsed = now - FirstAt;
    const qint64 moved = int64_t(position) - FirstPosition;
    if (elapsed >= 500 && moved > 0) {
        const double perSecond = double(moved) / ItemBytes * 1000.0 / double(elapsed);
        const double left = double(int64_t(Maximum) - position) / ItemBytes / perSecond;
        text += QStringLiteral(", %1 vzorků/s, zbývá %2")
                    .arg(qint64(perSecond + 0.5))
                    .arg(Duration(qint64(left + 0.999)));
    }
    lCount->setText(text);
}

void TfProgress::SetRange(int position, int maximum) {
    Maximum = maximum;
    pgBar->setMaximum(BarMaximum(maximum));
    pgBar->setValue(BarPosition(position, maximum));
    FirstAt = -1;
    CountShownAt = -1;
    ShowCount(position);
}

void TfProgress::Close() {
    // The keyboard goes back to the main window, where it was before this window took it.
    const bool active = isActiveWindow();
    hide();
    if (active && HomeWindow)
        HomeWindow->activateWindow();
}

void TfProgress::OfferCancel(std::shared_ptr<TCancelToken> cancel) {
    Cancel = std::move(cancel);
    if (isVisible())
        Layout();
}

void TfProgress::OfferCancel(TCancelToken* cancel) {
    OfferCancel(std::shared_ptr<TCancelToken>(std::shared_ptr<void>(), cancel));
}

void TfProgress::Withdraw(const TCancelToken* cancel) {
    if (Cancel.get() == cancel)
        Cancel.reset();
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
    // Enter on the focused button presses it, as Space does; a plain window has no default
    // button to take it otherwise.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && Cancel && btnCancel->hasFocus()) {
        btnCancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfProgress::closeEvent(QCloseEvent* event) {
    CancelExecute();
    QWidget::closeEvent(event);
    if (HomeWindow)
        HomeWindow->activateWindow();
}

TProgressRelay::TProgressRelay(QObject* guiThreadObject, TfProgress* window,
                               std::shared_ptr<TCancelToken> cancel, int itemBytes)
    : Gui(guiThreadObject), Window(window), Offer(std::move(cancel)), ItemBytes(itemBytes) {}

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
        [window = Window, caption, text, maximum, offer = Offer, itemBytes = ItemBytes] {
            TfProgress* shown = window ? window : fProgress;
            if (!shown)
                return;
            if (offer)
                shown->OfferCancel(offer);
            shown->CountItems(itemBytes);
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
        [window = Window, offer = Offer] {
            TfProgress* shown = window ? window : fProgress;
            if (!shown)
                return;
            if (offer)
                shown->Withdraw(offer.get());
            shown->Close();
        },
        Qt::QueuedConnection);
}
