#pragma once

#include <QTableView>
#include <vector>

namespace quor {

class CameraListModel;

// The view of a camera list: whole rows, no grid, the columns at least at their given widths
// (room the view gains is shared among them in proportion, until the user sizes a column), the
// list's own rules for check boxes (a click on a box changes the boxes of the selection, not
// the selection) and for sorting (a click on a heading sorts by it; again reverses). The
// selection and focus live in the core list; the view shows them and reports the user's
// changes, so that they stay with their cameras through a sort.
class CameraListView : public QTableView {
    Q_OBJECT

  public:
    explicit CameraListView(QWidget* parent = nullptr);

    // Shows `model` with the column widths given (pixels); several rows may be selected when
    // `multiSelect`. The model must outlive the view or be replaced first.
    void SetListModel(CameraListModel* model, const int* widths, int columns, bool multiSelect);
    CameraListModel* ListModel() const { return model_; }

    // Shows the list's selection and focus again (after the list chose them itself).
    void ShowListSelection();

  signals:
    // A double click on a row outside the check boxes: the camera's web page.
    void webPageRequested(const QString& url);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void ReportSelection();
    void OnHeaderClicked(int section);
    void ShowSortIndicator();
    bool OnCheckBox(const QModelIndex& index) const;
    // Sets the columns to their widths, sharing out the room beyond them.
    void FitColumns();

    CameraListModel* model_ = nullptr;
    bool syncing_ = false;
    std::vector<int> widths_;  // each column's least width
    bool fitting_ = false;     // the view sets the widths itself
    bool userSized_ = false;   // the user has sized a column: the widths are the user's
};

}  // namespace quor
