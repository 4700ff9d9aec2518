#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "lists/CameraListListener.h"
#include "lists/ListSelection.h"

namespace quor {

// A Qt table model over one of the core camera lists. It turns the list's notifications into
// the model's signals (the view follows rows as they are inserted, removed and reordered), and
// offers the view what it needs of the list: its columns, sorting, the list's selection (when
// the list keeps one), check boxes, the camera's web page. The list's records are the only
// data; the model keeps none of its own.
class CameraListModel : public QAbstractTableModel, public CameraListListener {
    Q_OBJECT

  public:
    // How a row's background is drawn.
    enum class Shade { Normal, Failed, Answered, SharedInList, SharedWithDetected };
    // Data roles beyond Qt's own: the row's Shade (int).
    static constexpr int kShadeRole = Qt::UserRole + 1;

    // One column of a list: its heading, a typical text that its width should fit, its least
    // width in pixels, how the heading and the cells align (no cell alignment: the view's
    // own), and the heading a screen reader says when it differs from the one shown.
    struct Column {
        const char* heading;
        const char* sample;
        int width;
        Qt::Alignment headingAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        Qt::Alignment cellAlignment = {};
        const char* spokenHeading = nullptr;
    };

    // `columns` (`count` of them) must outlive the model.
    CameraListModel(const Column* columns, int count, QObject* parent)
        : QAbstractTableModel(parent), columns_(columns), columnCount_(count) {}

    // ---- The table -------------------------------------------------------------------------
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // A cell's alignment from its column; the rest of a cell is CellData's.
    QVariant data(const QModelIndex& index, int role) const override;
    // The columns' headings, alignments and spoken headings.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Every cell enabled and selectable; the first column checkable when it holds check boxes.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    const Column& ColumnAt(int column) const { return columns_[column]; }

    // ---- What the view asks of the list ----------------------------------------------------
    virtual void SortByColumn(int column) = 0;
    virtual int SortColumn() const = 0;
    virtual bool SortAscending() const = 0;
    // The list's selection and focus, which a view keeps while it shows the list; null when
    // the list has none and the view's own selection is the only one.
    virtual RowSelection* Selection() const = 0;
    // True when the first column holds check boxes.
    virtual bool HasCheckBoxes() const { return false; }
    virtual void ClickCheckBox(int /*row*/) {}
    virtual void SpaceReleased() {}
    // After a click or a released key.
    virtual void NotifySelection() {}
    // The camera's web page ("http://a.b.c.d[:port]/"), empty when there is no such row.
    virtual std::string WebPageUrl(int row) const = 0;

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
    // What a cell of a row that exists holds for `role`, beyond what data() answers itself.
    virtual QVariant CellData(int row, int column, int role) const = 0;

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

  private:
    const Column* columns_;
    int columnCount_;
};

// A CameraListModel over a list of type `List`: it listens to the list for as long as it
// lives, takes its rows from it, and hands sorting to it and offers its selection when the list
// has them. Going, it takes the selection back into the list from a view that still keeps it.
template <typename List>
class CameraListModelOf : public CameraListModel {
  public:
    // Listens to `list`, which must outlive the model.
    CameraListModelOf(List& list, const Column* columns, int count, QObject* parent)
        : CameraListModel(columns, count, parent), list_(list) {
        list_.AddListener(this);
    }
    ~CameraListModelOf() override {
        if (RowSelection* selection = Selection()) selection->GiveBack(selection->Store());
        list_.RemoveListener(this);
    }

    List& TheList() const { return list_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : list_.RowCount();
    }

    void SortByColumn(int column) override {
        if constexpr (kSorts) list_.SortByColumn(column);
    }
    int SortColumn() const override {
        if constexpr (kSorts) return list_.SortColumn();
        return -1;
    }
    bool SortAscending() const override {
        if constexpr (kSorts) return list_.SortAscending();
        return true;
    }
    RowSelection* Selection() const override {
        if constexpr (requires(List & l) { l.Selection(); }) return &list_.Selection();
        return nullptr;
    }

  protected:
    static constexpr bool kSorts = requires(List & l) { l.SortByColumn(0); };

    List& list_;
};

}  // namespace quor
