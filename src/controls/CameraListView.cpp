/*
 * Sets up a compact table view that selects whole rows and cannot be edited, and drives it from a
 * CameraListModel. SetListModel works out each column's least width and FitColumns shares out any
 * wider viewport. Through SelectionStore, the list's own selection lives in this view's selection
 * model: KeepIn when the list is shown, GiveBack when it is replaced or the view goes. The mouse
 * and key handlers send check box clicks and the space bar to the model rather than to the
 * selection, then tell the model the selection may have changed. fitting_ tells the view's own
 * column resizes apart from the user's, which stop the automatic fitting.
 */
#include "controls/CameraListView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "controls/CameraListDelegate.h"
#include "controls/CameraListModel.h"

namespace quor {

CameraListView::CameraListView(QWidget* parent) : QTableView(parent) {
    // The lists hold many columns in a small page: a slightly smaller type than the dialogs'.
    QFont listFont = font();
    // For example, a 10-point font becomes 8.8 points.
    listFont.setPointSizeF(listFont.pointSizeF() * 0.88);
    setFont(listFont);
    horizontalHeader()->setFont(listFont);
    setItemDelegate(new CameraListDelegate(this));
    setShowGrid(false);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font height plus 6, but never less than 17 pixels; a
    // 13-pixel font gives 19.
    verticalHeader()->setDefaultSectionSize(std::max(17, fontMetrics().height() + 6));
    horizontalHeader()->setMinimumSectionSize(18);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            &CameraListView::OnHeaderClicked);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        // FitColumns' own setColumnWidth calls also emit sectionResized; fitting_ keeps those from
        // counting as the user's sizing.
        if (!fitting_) userSized_ = true;
    });
}

CameraListView::~CameraListView() { LetListGo(); }

void CameraListView::LetListGo() {
    if (model_ && model_->Selection()) model_->Selection()->GiveBack(this);
}

void CameraListView::SetListModel(CameraListModel* model, bool multiSelect) {
    // The old model's selection is handed back before model_ changes, because LetListGo acts on
    // whatever model_ holds.
    LetListGo();
    model_ = model;
    setModel(model);
    setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                 : QAbstractItemView::SingleSelection);
    // At least the given widths, and wide enough for the heading and a typical text.
    const QFontMetrics metrics(font());
    const QFontMetrics headerMetrics(horizontalHeader()->font());
    widths_.assign(model->columnCount(), 0);
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString heading = QString::fromLatin1(model->ColumnAt(c).heading);
        int width = model->ColumnAt(c).width;
        if (!heading.isEmpty())
            width = std::max(width, headerMetrics.horizontalAdvance(heading) + 12);
        const QString sample = QString::fromLatin1(model->ColumnAt(c).sample);
        if (!sample.isEmpty())
            width = std::max(
                width, metrics.horizontalAdvance(sample) + 2 * CameraListDelegate::kTextMargin);
        widths_[c] = width;
    }
    // A fixed first section keeps the user from resizing the check box column.
    if (model_ && model_->HasCheckBoxes())
        horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    // A new list is fitted again even if the user sized the previous list's columns.
    userSized_ = false;
    FitColumns();
    // From here on the list's selection is kept in this view's selection model through
    // SelectedRows, FocusedRow and Select.
    if (model_->Selection()) model_->Selection()->KeepIn(this);
    connect(model_, &CameraListModel::selectionReset, this, &CameraListView::ShowListSelection);
    ShowListSelection();
}

void CameraListView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    FitColumns();
}

void CameraListView::FitColumns() {
    if (widths_.empty() || userSized_) return;
    // The check-box column keeps its width; the others share the room in proportion to their
    // own, so that the address, the model and the status show whole as the window grows.
    const bool fixedFirst = model_ && model_->HasCheckBoxes();
    int total = 0, growing = 0;
    for (size_t c = 0; c < widths_.size(); ++c) {
        total += widths_[c];
        if (c > 0 || !fixedFirst) growing += widths_[c];
    }
    // With least widths 20, 123 and 100 (total 243), a fixed first column and a 343-pixel
    // viewport, extra is 100 and growing is 223. A viewport narrower than the total gives 0, so
    // the columns keep their least widths and the view scrolls.
    const int extra = std::max(0, viewport()->width() - total);
    fitting_ = true;
    int given = 0;
    for (size_t c = 0; c < widths_.size(); ++c) {
        int width = widths_[c];
        if ((c > 0 || !fixedFirst) && growing > 0) width += extra * widths_[c] / growing;
        // The last column takes what the shares leave over, so that the columns fill the view.
        if (c + 1 == widths_.size()) width = std::max(width, widths_[c] + extra - given);
        given += width - widths_[c];
        setColumnWidth(static_cast<int>(c), width);
    }
    fitting_ = false;
}

std::vector<int> CameraListView::SelectedRows() const {
    std::vector<int> rows;
    // selectedRows() gives one index per fully selected row; sorting hands the list its rows in
    // ascending order.
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int CameraListView::FocusedRow() const {
    const QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void CameraListView::Select(const std::vector<int>& rows, int focused) {
    QItemSelection selection;
    const int lastColumn = model_->columnCount() - 1;
    for (int row : rows) selection.select(model_->index(row, 0), model_->index(row, lastColumn));
    // ClearAndSelect replaces the whole selection; NoUpdate below moves the focus without touching
    // it.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (focused >= 0)
        selectionModel()->setCurrentIndex(model_->index(focused, 0), QItemSelectionModel::NoUpdate);
    else
        selectionModel()->clearCurrentIndex();
}

void CameraListView::ShowListSelection() {
    if (!model_) return;
    const QModelIndex current = currentIndex();
    if (current.isValid()) scrollTo(current);
    ShowSortIndicator();
    viewport()->update();
}

void CameraListView::OnHeaderClicked(int section) {
    if (!model_) return;
    // The list decides the order, so the indicator is read back from the model rather than taken
    // from the header.
    model_->SortByColumn(section);
    ShowSortIndicator();
}

void CameraListView::ShowSortIndicator() {
    // A list that does not sort reports -1, which hides the indicator.
    const int column = model_ ? model_->SortColumn() : -1;
    horizontalHeader()->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        horizontalHeader()->setSortIndicator(
            column, model_->SortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

bool CameraListView::OnCheckBox(const QModelIndex& index) const {
    return model_ && model_->HasCheckBoxes() && index.isValid() && index.column() == 0;
}

void CameraListView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // A press below the last row changes nothing, the selection included.
    if (!index.isValid()) {
        event->accept();
        setFocus(Qt::MouseFocusReason);
        return;
    }
    // The list changes the boxes; skipping the base handler leaves the selection and the current
    // row as they were.
    if (event->button() == Qt::LeftButton && OnCheckBox(index)) {
        setFocus(Qt::MouseFocusReason);
        model_->ClickCheckBox(index.row());
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
    // Called after the base handler, so the list sees the selection as the press left it.
    if (model_) model_->NotifySelection();
}

void CameraListView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && OnCheckBox(index)) {
        // The second click of a double click on a box arrives as a press of its own, which has
        // flipped the box back already: nothing more to do.
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
    // WebPageUrl is empty for a row with no page, and then nothing is emitted.
    if (event->button() == Qt::LeftButton && model_) {
        const std::string url = model_->WebPageUrl(index.row());
        if (!url.empty()) emit webPageRequested(QString::fromStdString(url));
    }
}

void CameraListView::keyPressEvent(QKeyEvent* event) {
    // The space bar acts on the check boxes when it is released, never on the selection.
    if (event->key() == Qt::Key_Space && model_ && model_->HasCheckBoxes()) {
        event->accept();
        return;
    }
    // Any other key, or the space bar in a list without boxes, moves the selection as usual.
    QTableView::keyPressEvent(event);
}

void CameraListView::keyReleaseEvent(QKeyEvent* event) {
    QTableView::keyReleaseEvent(event);
    // Releases from auto-repeat are skipped, so a held key reaches the list once, on its real
    // release.
    if (!model_ || event->isAutoRepeat()) return;
    if (event->key() == Qt::Key_Space && model_->HasCheckBoxes()) model_->SpaceReleased();
    model_->NotifySelection();
}

void CameraListView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    viewport()->update();  // the focus frame
}

void CameraListView::focusOutEvent(QFocusEvent* event) {
    // The repaint also removes the focus frame once the focus leaves.
    QTableView::focusOutEvent(event);
    viewport()->update();
}

}  // namespace quor
