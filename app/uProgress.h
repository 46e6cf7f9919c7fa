#pragma once
// TfProgress: the one window that stays visible while the program talks to the instrument. It is
// not modal and cannot cancel; each change repaints it at once, since the event loop is blocked.

#include <QWidget>

#include "protocol/Progress.h"

class QLabel;
class QProgressBar;

class TfProgress : public QWidget, public IProgress {
    Q_OBJECT

public:
    explicit TfProgress(QWidget* parent = nullptr);

    void Start(const std::string& caption, const std::string& text, int maximum) override;
    void SetPosition(int position) override;
    void SetRange(int position, int maximum) override;
    void Close() override;

    QProgressBar* pgBar = nullptr;
    QLabel* lText = nullptr;
};

extern TfProgress* fProgress;
