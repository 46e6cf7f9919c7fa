#pragma once
// Keeps a window whole while its samples are being saved: a close asked for meanwhile is held
// back, and the window closes once the last save of it has ended.

#include <QObject>

class QWidget;

class TSaveHold : public QObject {
    Q_OBJECT

public:
    // The hold on `window`, made on first use; it lives as long as the window.
    static TSaveHold& Of(QWidget& window);

    void Take() { ++Holds; }
    void Release();
    bool Held() const { return Holds > 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TSaveHold(QWidget& window);
    QWidget& Window;
    int Holds = 0;
    bool CloseAsked = false;
};
