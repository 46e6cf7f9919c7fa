// TfProgress: shown, moved and closed by the exchanges while they block the event loop.

#include "app/uProgress.h"

#include "app/PresentNow.h"
#include "app/uMain.h"
#include "dialogs/Dialogs.h"
#include "dialogs/QtText.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cstdint>

TfProgress* fProgress = nullptr;

namespace {

// The bar's own range: an empty range would turn it into a busy indicator, which animates.
int BarMaximum(int maximum) {
    return std::max(maximum, 1);
}

int BarPosition(int position, int maximum) {
    return maximum <= 0 ? 0 : std::clamp(position, 0, maximum);
}

// Whether position a of maximum a fills the bar as far as position b of maximum b.
bool SameFill(int positionA, int maximumA, int positionB, int maximumB) {
    return int64_t(BarPosition(positionA, maximumA)) * BarMaximum(maximumB) ==
           int64_t(BarPosition(positionB, maximumB)) * BarMaximum(maximumA);
}

} // namespace

TfProgress::TfProgress(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
    fProgress = this;
    setObjectName(QStringLiteral("fProgress"));
    setFont(FormFont());
    setFixedSize(394, 53);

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
    pgBar->installEventFilter(this);
}

bool TfProgress::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pgBar && event->type() == QEvent::Paint)
        BarPainted = true;
    return QWidget::eventFilter(watched, event);
}

TfProgress::~TfProgress() {
    if (fProgress == this)
        fProgress = nullptr;
}

void TfProgress::Start(const std::string& caption, const std::string& text, int maximum) {
    setWindowTitle(FromCp1250(caption));
    lText->setText(FromCp1250(text));
    Maximum = maximum;
    SetBarQuietly(0, maximum);
    if (!isVisible()) {
        CentreOver(this, fVarnik);
        show();
        // The window system's expose event cannot arrive while the exchange blocks the event
        // loop, and until it does Qt paints nothing. Drawing into a window that is not on the
        // screen yet is harmless on X11; Wayland alone must not be drawn to before it is ready.
        if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            setAttribute(Qt::WA_Mapped);
    }
    repaint();
    PresentNow(this, true);
}

void TfProgress::SetPosition(int position) {
    const int value = BarPosition(position, Maximum);
    const int shown = pgBar->value();
    if (value == shown)
        return;
    // A download moves the bar every 16 bytes. Handing the bar a value costs it a style query, so
    // it gets one only when its fill can move by a pixel; then it repaints at once by itself.
    const int64_t moved = value > shown ? int64_t(value) - shown : int64_t(shown) - value;
    if (value != 0 && value != Maximum && moved * pgBar->width() < BarMaximum(Maximum))
        return;
    BarPainted = false;
    pgBar->setValue(value);
    if (BarPainted)
        PresentNow(pgBar);
}

void TfProgress::SetRange(int position, int maximum) {
    const int before = pgBar->value();
    const int beforeMaximum = Maximum;
    Maximum = maximum;
    if (pgBar->maximum() == BarMaximum(maximum)) {
        SetPosition(position);
        return;
    }
    // A new range alone would only schedule a paint, and none can come while the loop is blocked.
    SetBarQuietly(position, maximum);
    if (!SameFill(before, beforeMaximum, position, maximum)) {
        pgBar->repaint();
        PresentNow(pgBar);
    }
}

void TfProgress::Close() {
    hide();
}

void TfProgress::SetBarQuietly(int position, int maximum) {
    pgBar->setUpdatesEnabled(false);
    pgBar->setMaximum(BarMaximum(maximum));
    pgBar->setValue(BarPosition(position, maximum));
    pgBar->setUpdatesEnabled(true);
}
