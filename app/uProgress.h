#pragma once
// TfProgress: the one window that stays visible while the program talks to the instrument. It is
// not modal and cannot cancel; each change repaints it at once, since the event loop is blocked.

#include "protocol/Progress.h"

#include <QWidget>

class QLabel;
class QProgressBar;

class TfProgress : public QWidget, public IProgress {
    Q_OBJECT

public:
    // The one instance becomes fProgress.
    explicit TfProgress(QWidget* parent = nullptr);
    ~TfProgress() override;

    void Start(const std::string& caption, const std::string& text, int maximum) override;
    void SetPosition(int position) override;
    void SetRange(int position, int maximum) override;
    void Close() override;

    QProgressBar* pgBar = nullptr;
    QLabel* lText = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the bar painted itself since this was last cleared: then it must be presented.
    bool BarPainted = false;

    // Sets the bar without painting it; the caller paints.
    void SetBarQuietly(int position, int maximum);
    // The maximum as given; the bar itself never has an empty range.
    int Maximum = 100;
};

extern TfProgress* fProgress;
