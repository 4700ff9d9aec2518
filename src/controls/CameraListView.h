#pragma once

#include <QPointer>
#include <QTableView>
#include <vector>

#include "controls/CameraListModel.h"
#include "lists/ListSelection.h"

namespace quor {

// The view of a camera list: whole rows, no grid, the columns at least at their given widths
// (room the view gains is shared among them in proportion, until the user sizes a column), the
// list's own rules for check boxes (a click on a box changes the boxes of the selection, not
// the selection) and for sorting (a click on a heading sorts by it; again reverses). While it
// shows a list that has a selection (CameraListModel::Selection), the view's selection model
// keeps that selection and focus: the user's clicks and keys and the list's own choices change
// the one selection, and it stays with its cameras through a sort as the model's indexes do.
// The list takes it back when the view lets the list go.
class CameraListView : public QTableView, private SelectionStore {
    Q_OBJECT

  public:
    explicit CameraListView(QWidget* parent = nullptr);
    ~CameraListView() override;

    // Shows `model` with its columns at least at their widths; several rows may be selected
    // when `multiSelect`. The model must outlive the view or be replaced first.
    void SetListModel(CameraListModel* model, bool multiSelect);
    CameraListModel* ListModel() const { return model_; }

    // Brings the focused row into sight and shows the sort order (after the list chose its
    // selection or order itself).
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
    // SelectionStore: the view's selection model.
    std::vector<int> SelectedRows() const override;
    int FocusedRow() const override;
    void Select(const std::vector<int>& rows, int focused) override;
    // Hands the list's selection back to it.
    void LetListGo();
    void OnHeaderClicked(int section);
    void ShowSortIndicator();
    bool OnCheckBox(const QModelIndex& index) const;
    // Sets the columns to their widths, sharing out the room beyond them.
    void FitColumns();

    QPointer<CameraListModel> model_;
    std::vector<int> widths_;  // each column's least width
    bool fitting_ = false;     // the view sets the widths itself
    bool userSized_ = false;   // the user has sized a column: the widths are the user's
};

}  // namespace quor
