#pragma once
// TFlowLayout: a row of widgets that wraps onto further rows when the width runs out, each
// widget at its size hint, so that no control is ever squeezed and cut. Widgets added after
// AddStretch() sit at the right end of their row, as after a stretch in a box layout; while all
// fits in one row the layout places everything as that box layout would.

#include <QLayout>
#include <QList>

class TFlowLayout : public QLayout {
public:
    explicit TFlowLayout(QWidget* parent = nullptr);
    ~TFlowLayout() override;

    // The widgets added from now on go to the right end of their row.
    void AddStretch() { StretchAt = static_cast<int>(Items.size()); }

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(Items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in rect (or only measures, with `apply` false); the height used.
    int Place(const QRect& rect, bool apply) const;
    int Gap() const;

    QList<QLayoutItem*> Items;
    int StretchAt = -1;
};
