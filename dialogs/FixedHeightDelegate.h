#pragma once
// List rows of one fixed height, as the forms give them (13 pixels), whatever the style would
// choose: the check lists must show all their items without scrolling.

#include <QStyledItemDelegate>

class TFixedHeightDelegate : public QStyledItemDelegate {
public:
    explicit TFixedHeightDelegate(int height, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), Height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), Height};
    }

private:
    int Height;
};
