/*
 * Draws a model as a list of fixed-height rows under a QHeaderView and handles its scrolling,
 * selection and input. The vertical scroll bar counts rows, so its value is the top row, while the
 * horizontal one counts pixels and drives the header offset; painting and hit-testing derive their
 * positions from these two. Model signals lead to ModelChanged, which refreshes the cached row
 * count before the geometry, the repaint and the notification that depend on it. Keys and mouse
 * turn into a target row, pass through SelectRange, then ScrollTo. NotifySelection compares the
 * current row with the last one announced, so listeners and screen readers hear of each change
 * once.
 */
#include "recordings/ReportView.h"

#include "recordings/ReportViewAccessible.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>

#include <algorithm>
#include <vector>

namespace {

// Far off-screen rows keep a rectangle off the viewport without overflowing int.
constexpr qint64 FarAway = 1 << 24;

} // namespace

TReportView::TReportView(QWidget* parent) : QAbstractScrollArea(parent) {
    // A function-local static installs the factory once, when the first view is built.
    // installFactory returns nothing, so the comma expression supplies the value for the
    // initializer.
    [[maybe_unused]] static const bool accessible =
        (QAccessible::installFactory(ReportViewAccessibleFactory), true);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // Must be set before UpdateGeometries runs, because PageRows divides by it.
    RowPixels = fontMetrics().height() + 4;

    Header = new QHeaderView(Qt::Horizontal, this);
    Header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Header->setHighlightSections(false);
    Header->setSectionsClickable(false);
    Header->setSectionResizeMode(QHeaderView::Interactive);
    Header->setStretchLastSection(false);
    Header->setFocusPolicy(Qt::NoFocus);
    // Column widths decide the horizontal scroll range as well as the picture, so a header change
    // needs both steps.
    const auto relayout = [this] {
        UpdateGeometries();
        viewport()->update();
    };
    connect(Header, &QHeaderView::sectionResized, this, relayout);
    connect(Header, &QHeaderView::sectionMoved, this, relayout);
    connect(Header, &QHeaderView::sectionCountChanged, this, relayout);
    connect(Header, &QHeaderView::geometriesChanged, this, relayout);
    UpdateGeometries();
}

TReportView::~TReportView() {
    // The header and the model signal while QWidget tears down the children, when this is no
    // longer a TReportView.
    disconnect(Header, nullptr, this, nullptr);
    if (Model)
        disconnect(Model, nullptr, this, nullptr);
}

void TReportView::setModel(QAbstractItemModel* model) {
    if (Model == model)
        return;
    // The view is the receiver or context of each connection made below, so this one call also
    // drops the lambdas.
    if (Model)
        disconnect(Model, nullptr, this, nullptr);
    Model = model;
    Header->setModel(model);
    // Cleared before ModelChanged, so that a selection in the previous model is announced as -1
    // there.
    Selected = QPersistentModelIndex();
    if (model) {
        // Each of these can change the row count; persistent indexes keep the selection on its
        // row (a reset drops it).
        connect(model, &QAbstractItemModel::modelReset, this, &TReportView::ModelChanged);
        // The header was given the model first. Slots run in the order they were connected, so its
        // own are done before ModelChanged measures it.
        connect(model, &QAbstractItemModel::rowsInserted, this, &TReportView::ModelChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TReportView::ModelChanged);
        connect(model, &QAbstractItemModel::rowsMoved, this, &TReportView::ModelChanged);
        connect(model, &QAbstractItemModel::layoutChanged, this, &TReportView::ModelChanged);
        connect(model, &QAbstractItemModel::dataChanged, this, [this] { viewport()->update(); });
        // QObject's destructor emits this, when the object is no longer an item model. Both
        // references are dropped first, so ModelChanged counts zero rows without calling into it.
        connect(model, &QObject::destroyed, this, [this] {
            Model = nullptr;
            Selected = QPersistentModelIndex();
            ModelChanged();
        });
    }
    ModelChanged();
}

void TReportView::SetRowHeight(int pixels) {
    // Refusing heights below 1 keeps RowPixels usable as a divisor in PageRows, RowAt and
    // paintEvent.
    if (pixels < 1 || pixels == RowPixels)
        return;
    RowPixels = pixels;
    UpdateGeometries();
    viewport()->update();
}

void TReportView::SetShowGrid(bool show) {
    if (show == Grid)
        return;
    Grid = show;
    viewport()->update();
}

int TReportView::SelectedRow() const {
    // The persistent index moves with its row when rows are inserted or removed above it, so the
    // number returned can change without any call to SelectRange.
    return Model && Selected.isValid() && Selected.model() == Model ? Selected.row() : -1;
}

void TReportView::SetSelectedRow(int row) {
    SelectRange(row, row);
}

int TReportView::AnchorRow() const {
    // An anchor of -1, or one past the end after the model shrank, falls back to the selected row,
    // which makes the range a single row.
    return Anchor >= 0 && Anchor < Rows ? Anchor : SelectedRow();
}

std::pair<int, int> TReportView::SelectedRange() const {
    const int row = SelectedRow();
    if (row < 0)
        return {-1, -1};
    const int anchor = AnchorRow();
    // A range can be drawn upwards: anchor 7 with selected row 3 gives 3, 7.
    return {std::min(anchor, row), std::max(anchor, row)};
}

void TReportView::SelectRange(int anchor, int row) {
    // -1 is let through for either argument: as the row it clears the selection, as the anchor it
    // leaves a range of one row. Anything else outside the model leaves the selection as it was.
    if (!Model || row < -1 || row >= Rows || anchor < -1 || anchor >= Rows)
        return;
    // The old row and range are read before Anchor and Selected change, since they decide how much
    // to repaint.
    const int old = SelectedRow();
    const auto [oldFirst, oldLast] = SelectedRange();
    if (row < 0)
        anchor = -1;
    Anchor = anchor;
    if (row != old)
        Selected = row < 0 ? QPersistentModelIndex() : QPersistentModelIndex(Model->index(row, 0));
    const auto range = SelectedRange();
    if (oldFirst == oldLast && range.first == range.second) {
        // One row to another: only those two are painted again.
        UpdateRow(old);
        UpdateRow(row);
    } else if (range != std::make_pair(oldFirst, oldLast)) {
        viewport()->update();
    }
    // Stays silent if just the anchor moved, because the announced value is the selected row and
    // not the range.
    NotifySelection();
}

void TReportView::ScrollTo(int row) {
    if (row < 0 || row >= Rows)
        return;
    const int top = TopRow();
    const int page = PageRows();
    // With top row 10 and a page of 5, row 17 sets the bar to 17 - 5 + 1 = 13, so rows 13 to 17
    // show. A row already wholly in view changes nothing.
    if (row < top)
        verticalScrollBar()->setValue(row);
    else if (row - top >= page)
        verticalScrollBar()->setValue(row - page + 1);
}

int TReportView::TopRow() const {
    return verticalScrollBar()->value();
}

int TReportView::PageRows() const {
    // The division leaves out a row that is cut off: 250 pixels at 20 per row make 12. The minimum
    // of 1 keeps PageUp and PageDown moving in a viewport lower than one row.
    return std::max(1, viewport()->height() / RowPixels);
}

QRect TReportView::RowRect(int row) const {
    // The product is taken in 64 bits and then clamped, so with 20-pixel rows any row more than
    // 838,860 away from the top one gets the same distant y.
    const qint64 y = std::clamp((qint64{row} - TopRow()) * RowPixels, -FarAway, FarAway);
    return {-Header->offset(), static_cast<int>(y), Header->length(), RowPixels};
}

int TReportView::RowAt(int y) const {
    if (y < 0)
        return -1;
    // Summed in 64 bits, as the top row plus the offset may pass the int range before it is
    // compared with Rows.
    const qint64 row = qint64{TopRow()} + y / RowPixels;
    return row < Rows ? static_cast<int>(row) : -1;
}

void TReportView::paintEvent(QPaintEvent* event) {
    if (!Model || Rows == 0)
        return;
    // Bounds of the dirty region; rows outside the region itself are skipped below.
    const QRect dirty = event->rect();
    const int top = TopRow();
    // With top row 100, 20-pixel rows and a dirty band from y 45 to 84, first is 102 and last is
    // 104. The last row is also held to the end of the model.
    const int first = top + std::max(0, dirty.top()) / RowPixels;
    const int last = static_cast<int>(
        std::min<qint64>(Rows - 1, top + qint64{std::max(0, dirty.bottom())} / RowPixels));
    if (first > last)
        return;

    struct TColumn {
        int Logical, X, Width;
    };
    // Collected once per paint, in visual order, so that hidden columns and those outside the
    // dirty band cost nothing for each row.
    std::vector<TColumn> columns;
    for (int visual = 0; visual < Header->count(); ++visual) {
        const int logical = Header->logicalIndex(visual);
        const int x = Header->sectionViewportPosition(logical);
        const int width = Header->sectionSize(logical);
        if (!Header->isSectionHidden(logical) && width > 0 && x + width > dirty.left() &&
            x <= dirty.right())
            columns.push_back({logical, x, width});
    }

    QPainter painter(viewport());
    const QPalette& colors = palette();
    const QFontMetrics metrics = fontMetrics();
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // The last pixel of each row and column belongs to the grid line, so the text rectangle gives
    // it up when the grid is on.
    const int line = Grid ? 1 : 0;
    const auto [firstSelected, lastSelected] = SelectedRange();
    const int left = -Header->offset();
    const int right = left + Header->length() - 1;
    for (int row = first; row <= last; ++row) {
        const int y = (row - top) * RowPixels;
        if (!event->region().intersects(QRect(dirty.left(), y, dirty.width(), RowPixels)))
            continue;
        // Without a selection the range is -1, -1, which no painted row falls into.
        const bool isSelected = row >= firstSelected && row <= lastSelected;
        if (isSelected)
            painter.fillRect(QRect(left, y, Header->length(), RowPixels),
                             colors.brush(QPalette::Highlight));
        painter.setPen(colors.color(isSelected ? QPalette::HighlightedText : QPalette::Text));
        for (const TColumn& column : columns) {
            const QRect cell(column.X + margin, y, column.Width - 2 * margin - line,
                             RowPixels - line);
            const QString text = Model->index(row, column.Logical).data(Qt::DisplayRole).toString();
            painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             metrics.elidedText(text, Qt::ElideRight, cell.width()));
        }
    }
    // The lines come after all rows, otherwise the highlight fill of a selected row would cover
    // them.
    if (!Grid)
        return;
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(QColor::fromRgba(
        static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this))));
    // The vertical lines end at the last painted row, so the space below a short list stays empty.
    const int bottom = (last - top + 1) * RowPixels - 1;
    for (int row = first; row <= last; ++row) {
        const int y = (row - top + 1) * RowPixels - 1;
        painter.drawLine(left, y, right, y);
    }
    for (const TColumn& column : columns) {
        const int x = column.X + column.Width - 1;
        painter.drawLine(x, (first - top) * RowPixels, x, bottom);
    }
}

void TReportView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateGeometries();
}

void TReportView::keyPressEvent(QKeyEvent* event) {
    const int selected = SelectedRow();
    const int page = PageRows();
    int target;
    switch (event->key()) {
    case Qt::Key_Up:
        target = selected - 1;
        break;
    case Qt::Key_Down:
        target = selected + 1;
        break;
    case Qt::Key_PageUp:
        target = selected - page;
        break;
    case Qt::Key_PageDown:
        target = selected + page;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = Rows - 1;
        break;
    default:
        // Left and Right come here too, and the base class scrolls the columns with them.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    if (Rows == 0)
        return;
    // With nothing selected, every move but End starts at the first row.
    if (selected < 0 && event->key() != Qt::Key_End)
        target = 0;
    // Steps and pages may overshoot: PageUp from row 3 with a page of 10 asks for -7 and gets row
    // 0.
    target = std::clamp(target, 0, Rows - 1);
    // With Shift the range reaches from where it began to the new row.
    if ((event->modifiers() & Qt::ShiftModifier) && selected >= 0)
        SelectRange(AnchorRow(), target);
    else
        SetSelectedRow(target);
    ScrollTo(target);
}

void TReportView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    event->accept();
    // A click below the last row keeps the selection.
    const int row = RowAt(event->position().toPoint().y());
    if (row < 0)
        return;
    // Shift or Ctrl takes the range on to the row clicked, as a drag does.
    if ((event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) && SelectedRow() >= 0)
        SelectRange(AnchorRow(), row);
    else
        SetSelectedRow(row);
    // A row cut off at the bottom can be clicked, and this brings it fully into view.
    ScrollTo(row);
}

void TReportView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || Rows == 0 || SelectedRow() < 0) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    event->accept();
    // Above or below the rows, the drag goes on to the first or last row on screen and beyond.
    const int y = event->position().toPoint().y();
    // A negative y is handled apart because integer division rounds towards zero: -5 / 20 would
    // give the top row instead of the one above it.
    const int row = std::clamp(TopRow() + (y < 0 ? -1 : y / RowPixels), 0, Rows - 1);
    if (row != SelectedRow())
        SelectRange(AnchorRow(), row);
    // Scrolling shifts TopRow, so the next move event outside the viewport reaches a further row.
    ScrollTo(row);
}

void TReportView::scrollContentsBy(int, int) {
    // The deltas are ignored: the vertical one counts rows, not pixels, so the viewport is
    // repainted whole rather than shifted.
    Header->setOffset(horizontalScrollBar()->value());
    viewport()->update();
}

void TReportView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // The header height and the horizontal step both follow the font and style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        UpdateGeometries();
}

void TReportView::ModelChanged() {
    // Rows is refreshed first, since the selection checks, the scroll range and the accessible
    // table all read it.
    Rows = Model ? std::max(0, Model->rowCount()) : 0;
    // Cells a screen reader holds may now stand for other data.
    QAccessibleTableModelChangeEvent change(this, QAccessibleTableModelChangeEvent::ModelReset);
    // Reaches modelChange of the accessible table, which then discards its cells.
    QAccessible::updateAccessibility(&change);
    UpdateGeometries();
    viewport()->update();
    // Runs last, so a slot that selects or scrolls in response finds the new row count and scroll
    // range in place.
    NotifySelection();
}

void TReportView::UpdateGeometries() {
    const int headerHeight = Header->isHidden() ? 0 : Header->sizeHint().height();
    if (headerHeight != HeaderPixels) {
        // Stored before the margins are set, because that can resize the viewport and re-enter
        // through resizeEvent; the nested call then finds the height unchanged. The initial -1
        // makes the first call set them even for a hidden header.
        HeaderPixels = headerHeight;
        setViewportMargins(0, headerHeight, 0, 0);
    }
    const QRect area = viewport()->geometry();
    // The header is a child of the view, not of the viewport, and fills the strip that the top
    // margin leaves free.
    Header->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);

    const int page = PageRows();
    QScrollBar* rows = verticalScrollBar();
    // The maximum is the top row at which the last page is full: 100 rows with a page of 12 stop
    // at 88.
    rows->setRange(0, std::max(0, Rows - page));
    rows->setPageStep(page);
    rows->setSingleStep(1);
    QScrollBar* pixels = horizontalScrollBar();
    pixels->setRange(0, std::max(0, Header->length() - area.width()));
    pixels->setPageStep(area.width());
    pixels->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
    Header->setOffset(pixels->value());
}

void TReportView::UpdateRow(int row) {
    if (row < 0)
        return;
    // Takes the full viewport width, and a row scrolled far away is dropped by the intersection
    // test, thanks to the clamped y of RowRect.
    const QRect rect(0, RowRect(row).top(), viewport()->width(), RowPixels);
    if (rect.intersects(viewport()->rect()))
        viewport()->update(rect);
}

void TReportView::NotifySelection() {
    const int row = SelectedRow();
    if (row == NotifiedRow)
        return;
    // Recorded before anything is sent, so a slot that comes back here with the same row does not
    // announce it again.
    NotifiedRow = row;
    if (row >= 0 && QAccessible::isActive() && Model) {
        // The first cell of the row stands for it, as in QTableView with whole-row selection.
        const int child = (row + 1) * Model->columnCount();
        QAccessibleEvent selection(this, QAccessible::Selection);
        // The index must match the numbering in TReportViewAccessible::Cell, where the captions
        // take the first columnCount() places: with 5 columns, row 0 starts at child 5.
        selection.setChild(child);
        QAccessible::updateAccessibility(&selection);
        if (hasFocus()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(child);
            QAccessible::updateAccessibility(&focus);
        }
    }
    emit SelectionChanged(row);
}
