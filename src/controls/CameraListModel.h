#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "lists/CameraListListener.h"

namespace quor {

// A Qt table model over one of the core camera lists. It turns the list's notifications into
// the model's signals (the view follows rows as they are inserted, removed and reordered), and
// offers the view what it needs of the list: sorting, selection and focus, check boxes, the
// camera's web page. The list's records are the only data; the model keeps none of its own.
class CameraListModel : public QAbstractTableModel, public CameraListListener {
    Q_OBJECT

  public:
    // How a row's background is drawn.
    enum class Shade { Normal, Failed, Answered, SharedInList, SharedWithDetected };
    // Data roles beyond Qt's own: the row's Shade (int).
    static constexpr int kShadeRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    // ---- What the view asks of the list ----------------------------------------------------
    virtual void SortByColumn(int column) = 0;
    virtual int SortColumn() const = 0;
    virtual bool SortAscending() const = 0;
    virtual std::vector<int> SelectedRows() const = 0;
    virtual int FocusedRow() const = 0;
    // The user's selection and focus, as the view has them now.
    virtual void SetSelection(const std::vector<int>& rows, int focused) = 0;
    // True when the first column holds check boxes.
    virtual bool HasCheckBoxes() const { return false; }
    virtual void ClickCheckBox(int /*row*/) {}
    virtual void SpaceReleased() {}
    // After a click or a released key.
    virtual void NotifySelection() {}
    // The camera's web page ("http://a.b.c.d[:port]/"), empty when there is no such row.
    virtual std::string WebPageUrl(int row) const = 0;
    // A typical text of `column`, which its width should fit.
    virtual QString SampleText(int column) const = 0;

  signals:
    // The list chose its selection itself; the view shows it again.
    void selectionReset();
    // To the owner: the check boxes changed; the user clicked or released a key; the tests
    // ended.
    void updateNext();
    void selectionNotified(bool anySelected);
    void testFinished();

  protected:
    // "%03d" of `number`: how the add-other and batch lists show a row's number.
    static QString NumberText(int number) { return QString::asprintf("%03d", number); }

    // CameraListListener
    void RowsAboutToBeInserted(int first, int last) override;
    void RowsInserted() override;
    void RowsAboutToBeRemoved(int first, int last) override;
    void RowsRemoved() override;
    void AboutToReset() override;
    void ResetDone() override;
    void AboutToReorder() override;
    void Reordered(const std::vector<int>& newPosition) override;
    void RowsChanged(int first, int last) override;
    void SelectionReset() override { emit selectionReset(); }
    void UpdateNext() override { emit updateNext(); }
    void SelectionNotified(bool anySelected) override { emit selectionNotified(anySelected); }
    void TestFinished() override { emit testFinished(); }
};

}  // namespace quor
