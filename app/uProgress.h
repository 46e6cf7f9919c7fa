#pragma once
// TfProgress: the window that shows how an exchange with the instrument goes. It is an ordinary
// window that holds nothing back. The catalog and the download offer a cancel in a row of its own
// under the bar ("Přerušit" by mouse or keyboard, Esc, or the close box); the download adds a line
// under the bar with the samples received, the rate and the time left.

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
    // The main window: every progress window is centred over it and hands the keyboard back to it.
    static void SetHomeWindow(QWidget* window);

    // On the GUI thread.
    void Start(const std::string& caption, const std::string& text, int maximum) override;
    void SetPosition(int position) override;
    void SetRange(int position, int maximum) override;
    void Close() override;

    // The cancel the next exchanges offer, until offered again; null: none, and no cancel row.
    void OfferCancel(std::shared_ptr<TCancelToken> cancel);
    // The same for a cancel that outlives the offer.
    void OfferCancel(TCancelToken* cancel);
    // No cancel any more, if `cancel` is the one offered (its exchange has ended).
    void Withdraw(const TCancelToken* cancel);
    // Positions count bytes of `itemBytes` each from now on; the line under the bar counts them.
    // 0: no such line.
    void CountItems(int itemBytes);

    QProgressBar* pgBar = nullptr;
    QLabel* lText = nullptr;
    QLabel* lCount = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The close box cancels as "Přerušit" does.
    void closeEvent(QCloseEvent* event) override;

private:
    void CancelExecute();
    void Layout();
    void ShowCount(int position);

    // The maximum as given; the bar itself never has an empty range.
    int Maximum = 100;
    std::shared_ptr<TCancelToken> Cancel;
    int ItemBytes = 0;
    // When the first bytes of the range came, and how many had come then.
    qint64 FirstAt = -1;
    int FirstPosition = 0;
    qint64 CountShownAt = -1;
};

extern TfProgress* fProgress;

// The progress window as the session thread sees it: each call is carried over to fProgress on
// the GUI thread. The positions of a download come every sixteen bytes; only the latest one is
// carried, only when the last has been shown, and only once it has moved by a thousandth of the
// range (finer than the bar can show) or reached its end.
class TProgressRelay : public IProgress {
public:
    // Carried to `window`, or to fProgress when null. `cancel`: what the window offers while
    // this relay's exchange runs; `itemBytes` as TfProgress::CountItems.
    explicit TProgressRelay(QObject* guiThreadObject, TfProgress* window = nullptr,
                            std::shared_ptr<TCancelToken> cancel = {}, int itemBytes = 0);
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
    std::shared_ptr<TCancelToken> Offer;
    int ItemBytes;
    std::shared_ptr<TShared> Shared = std::make_shared<TShared>();
    // On the session thread only.
    int Maximum = 0;
    int Step = 1;
    int Carried = 0;
};
