/*
 * Runs the dialog for adding cameras by hand. Its rows live in an AddedCameraList, shown through
 * AddedCameraModel and a CameraListView, and a QtWindowHost carries the list's timers and message
 * boxes. Rows come from the entry dialog, from a list file or from clipboard text, and the last
 * two both go through Import. After each change, UpdateButtons works out again which buttons apply
 * from the list's selection, room and validity. OK hands the rows to the detected list and closes;
 * Cancel asks first when rows exist.
 */
#include "pages/AddCamerasDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/AddedCameraModel.h"
#include "controls/CameraListView.h"
#include "controls/QtWindowHost.h"
#include "lists/AddedCameraList.h"
#include "lists/CameraListReader.h"
#include "lists/DetectedCameraList.h"
#include "pages/EntryDialog.h"
#include "resources/MessageCatalogue.h"
#include "resources/MessageIds.h"

namespace quor {
namespace {

// Label and pattern pairs separated by bars, handed to the file chooser as they stand.
constexpr char16_t kListFilter[] =
    u"CSV Files (*.txt)|*.txt|CSV Files (*.csv)|*.csv|All Files (*.*)|*.*||";

}  // namespace

AddCamerasDialog::AddCamerasDialog(QWidget* parent, DetectedCameraList& detected,
                                   std::vector<std::string> modelNames, Services services)
    : QDialog(parent), detected_(detected), services_(services) {
    setWindowTitle(QStringLiteral("Add other cameras"));
    setObjectName(QStringLiteral("AddCamerasDialog"));

    host_ = std::make_unique<QtWindowHost>(this);
    // Capacity is what the detected list leaves free: with 200 rows already detected, the dialog
    // may take kMaxDetected minus 200.
    list_ = std::make_unique<AddedCameraList>(host_.get(), std::move(modelNames),
                                              kMaxDetected - detected_.RowCount());
    std::vector<Ipv4Octets> listed;
    for (int row = 0; row < detected_.RowCount(); ++row)
        listed.push_back(detected_.Row(row).address);
    // The detected addresses go to the list so that a new row can be compared with them.
    list_->SetListedAddresses(std::move(listed));
    // A timer the list claims may have changed a row, so the buttons are worked out again; timers
    // it does not claim are ignored.
    host_->SetTimerHandler([this](WindowTimer id) {
        if (list_->OnTimer(id)) UpdateButtons();
    });

    auto* targets = new QLabel(QStringLiteral("Target camera(s):"), this);
    model_ = new AddedCameraModel(*list_, this);
    view_ = new CameraListView(this);
    view_->SetListModel(model_, false);
    targets->setBuddy(view_);
    // The free rows are counted but not shown, as the dialog has always done.
    remaining_ = new QLabel(QStringLiteral("Remaining:"), this);
    counter_ = new QLabel(this);
    counter_->setObjectName(QStringLiteral("counter"));
    // Both labels still get their text from UpdateButtons while they are hidden.
    remaining_->hide();
    counter_->hide();

    edit_ = new QPushButton(QStringLiteral("&Edit..."), this);
    add_ = new QPushButton(QStringLiteral("&Add..."), this);
    delete_ = new QPushButton(QStringLiteral("&Delete..."), this);
    paste_ = new QPushButton(QStringLiteral("&Paste from clipboard"), this);
    load_ = new QPushButton(QStringLiteral("&Load from CSV..."), this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    ok_->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(targets);
    top->addStretch(1);
    top->addWidget(remaining_);
    top->addWidget(counter_);
    auto* listColumn = new QVBoxLayout;
    listColumn->addLayout(top);
    listColumn->addWidget(view_, 1);
    auto* edits = new QHBoxLayout;
    edits->addWidget(edit_);
    edits->addWidget(add_);
    edits->addWidget(delete_);
    edits->addStretch(1);
    edits->addWidget(paste_);
    edits->addWidget(load_);
    listColumn->addLayout(edits);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(listColumn, 1);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    resize(620, 330);

    connect(edit_, &QPushButton::clicked, this, &AddCamerasDialog::OnEdit);
    connect(add_, &QPushButton::clicked, this, &AddCamerasDialog::OnAdd);
    connect(delete_, &QPushButton::clicked, this, &AddCamerasDialog::OnDelete);
    connect(paste_, &QPushButton::clicked, this, &AddCamerasDialog::OnPaste);
    connect(load_, &QPushButton::clicked, this, &AddCamerasDialog::OnLoad);
    connect(ok_, &QPushButton::clicked, this, &AddCamerasDialog::OnOk);
    connect(cancel_, &QPushButton::clicked, this, &AddCamerasDialog::reject);
    // Web page requests from the list reach the shell only when one was given; without it they are
    // dropped.
    connect(view_, &CameraListView::webPageRequested, this, [this](const QString& url) {
        if (services_.shell) services_.shell->OpenUrl(url.toStdString());
    });
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AddCamerasDialog::UpdateButtons);
    // Removed rows can change the room left, so they refresh the buttons as well.
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &AddCamerasDialog::UpdateButtons);

    UpdateButtons();
    // OK starts disabled whatever UpdateButtons worked out, until the list changes again.
    ok_->setEnabled(false);
    edit_->setFocus(Qt::OtherFocusReason);
}

AddCamerasDialog::~AddCamerasDialog() {
    // The probes end with the dialog; nothing may tick into a list that is going.
    host_->Shutdown();
    // The view goes before the model it shows, and the model before the list it reads. Left to Qt,
    // both children would be deleted only after list_ had already been destroyed.
    delete view_;
    view_ = nullptr;
    delete model_;
    model_ = nullptr;
    list_.reset();
}

void AddCamerasDialog::UpdateButtons() {
    // Edit and Delete need a selected row. Add, Load and Paste need room below the capacity, so a
    // full list takes no more from any source.
    const bool selected = list_->SelectedRow() >= 0;
    const bool room = list_->RowCount() < list_->Capacity();
    edit_->setEnabled(selected);
    delete_->setEnabled(selected);
    add_->setEnabled(room);
    load_->setEnabled(room);
    paste_->setEnabled(room);
    ok_->setEnabled(list_->OkEnabled());
    counter_->setText(QString::fromStdU16String(list_->CounterText()));
}

void AddCamerasDialog::RunEntryDialog(int row) {
    {
        // The block ends the entry dialog before the list is pruned, so the dialog is gone before
        // any of its rows are removed.
        EntryDialog dialog(this, *list_, row, host_.get(), services_.shell);
        // Emitted before exec, so that a handler can drive the modal dialog.
        emit entryDialogOpening(&dialog);
        dialog.exec();
    }
    // Rows that never got an address do not outlive the entry dialog.
    list_->RemoveNotEntered();
    // If pruning took the selected row, the last remaining row is selected.
    if (list_->SelectedRow() < 0 && list_->RowCount() > 0) list_->SelectLast();
    UpdateButtons();
}

void AddCamerasDialog::OnEdit() {
    const int row = list_->SelectedRow();
    if (row >= 0) RunEntryDialog(row);
}

void AddCamerasDialog::OnAdd() {
    // At capacity no row is added, and the entry dialog opens on the last existing row.
    if (list_->RowCount() < list_->Capacity()) list_->AppendBlankRow();
    list_->SelectLast();
    UpdateButtons();
    // When the capacity is zero the list stays empty and no entry dialog opens.
    if (list_->RowCount() > 0) RunEntryDialog(list_->RowCount() - 1);
}

void AddCamerasDialog::OnDelete() {
    const int row = list_->SelectedRow();
    if (row < 0) return;
    const AddedCameraEntry& e = list_->Row(row);
    // The model text runs straight into the parenthesised address; Cancel in the box leaves the
    // row in place.
    const std::u16string text = u"Would you like to delete the " + ModelColumnText(e) + u"(" +
                                AddressText16(e.address, e.webPort) + u")?";
    if (host_->MessageBox({text, MessageCatalogue::Text(msg::kInformationCaption, host_.get()),
                           BoxButtons::OkCancel, BoxIcon::Question}) == BoxAnswer::Cancel)
        return;
    list_->DeleteRow(row);
    UpdateButtons();
}

void AddCamerasDialog::Import(const std::string& bytes) {
    const CameraListResult result = ReadCameraList(bytes);
    // A list that fails to parse is reported through the host and adds no row.
    if (!result.ok()) {
        ReportCameraListFault(result, host_.get());
        return;
    }
    // Entries beyond the free rows are left out.
    for (const CameraListEntry& entry : result.entries) {
        // For example, with three free rows and five entries, only the first three are taken.
        if (list_->RowCount() >= list_->Capacity()) break;
        const int row = list_->AppendBlankRow();
        // Each new row is selected, so the last imported one ends up selected.
        list_->SelectRow(row);
        list_->StoreAddress(row, entry.address, entry.webPort);
    }
    UpdateButtons();
}

void AddCamerasDialog::OnLoad() {
    // Without a file chooser, on a cancelled choice or on an unreadable file, nothing is added and
    // no message comes from here.
    if (!services_.files) return;
    std::string path;
    if (!services_.files->ChooseOpenFile(kListFilter, path)) return;
    std::string bytes;
    if (!LoadCameraListFile(path, bytes)) return;
    Import(bytes);
}

void AddCamerasDialog::OnPaste() {
    if (!services_.clipboard) return;
    std::string bytes;
    // Clipboard text is turned into the same bytes a list file gives, so both go through Import.
    if (!CameraListBytesFromText(services_.clipboard->ReadText(), bytes)) return;
    Import(bytes);
}

void AddCamerasDialog::OnOk() {
    // Guards against a call made while OK is disabled.
    if (!list_->OkEnabled()) return;
    // Invalid rows need a confirmation; only OK in the box goes on.
    if (!list_->AllValid() &&
        host_->MessageBox({u"Not all the listed cameras are valid!",
                           MessageCatalogue::Text(msg::kInformationCaption, host_.get()),
                           BoxButtons::OkCancel, BoxIcon::Question}) == BoxAnswer::Cancel)
        return;
    // The rows go to the detected list before the dialog closes.
    list_->HandOver(detected_);
    accept();
}

void AddCamerasDialog::reject() {
    // An empty list closes without asking; Cancel in the box keeps the dialog open with its rows.
    if (list_->RowCount() > 0 &&
        host_->MessageBox({u"All of the data will be released.",
                           MessageCatalogue::Text(msg::kInformationCaption, host_.get()),
                           BoxButtons::OkCancel, BoxIcon::Question}) == BoxAnswer::Cancel)
        return;
    QDialog::reject();
}

}  // namespace quor
