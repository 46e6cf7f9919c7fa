#pragma once
// TfProgress: the one window that stays visible while the program talks to the instrument. It is
// not modal. The catalog and the download offer a cancel in a row of its own under the bar
// ("Přerušit", or Esc); the other exchanges show the window without it.

#include "platform/CancelToken.h"
#include "protocol/Progress.h"

#include <QWidget>

#include <atomic>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

class TfProgress : public QWidget, public IProgress {
    Q_OBJECT

public:
    // The one shared instance becomes fProgress; the file worker has one of its own.
    explicit TfProgress(QWidget* parent = nullptr, bool shared = true);
    ~TfProgress() override;

    // On the GUI thread.
    void Start(const std::string& caption, const std::string& text, int maximum) override;
    void SetPosition(int position) override;
    void SetRange(int position, int maximum) override;
    void Close() override;

    // The cancel the next exchanges offer, until offered again; null: none, and no cancel row.
    void OfferCancel(TCancelToken* cancel);

    QProgressBar* pgBar = nullptr;
    QLabel* lText = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CancelExecute();

    // The maximum as given; the bar itself never has an empty range.
    int Maximum = 100;
    TCancelToken* Cancel = nullptr;
};

extern TfProgress* fProgress;

// The progress window as the session thread sees it: each call is carried over to fProgress on
// the GUI thread. The positions of a download come every sixteen bytes; only the latest one is
// carried, only when the last has been shown, and only once it has moved by a thousandth of the
// range (finer than the bar can show) or reached its end.
class TProgressRelay : public IProgress {
public:
    // Carried to `window`, or to fProgress when null.
    explicit TProgressRelay(QObject* guiThreadObject, TfProgress* window = nullptr);
    void Start(const std::string& caption, const std::string& text, int maximum) override;
    void SetPosition(int position) override;
    void SetRange(int position, int maximum) override;
    void Close() override;

private:
    struct TShared {
        std::atomic<int> Position{0};
        std::atomic<bool> Pending{false};
    };
    void SetMaximum(int maximum);

    QObject* Gui;
    TfProgress* Window;
    std::shared_ptr<TShared> Shared = std::make_shared<TShared>();
    // On the session thread only.
    int Maximum = 0;
    int Step = 1;
    int Carried = 0;
};
