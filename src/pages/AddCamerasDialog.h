#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace quor {

class AddedCameraList;
class AddedCameraModel;
class CameraListView;
class ClipboardReader;
class DetectedCameraList;
class FileChooser;
class HostShell;
class QtWindowHost;

// "Add other cameras": cameras that discovery did not find, entered by hand (the entry
// dialog), loaded from a list file or pasted from the clipboard. Every address is probed at
// once; OK hands the usable cameras to the detected list as targets, Cancel drops them all.
class AddCamerasDialog : public QDialog {
    Q_OBJECT

  public:
    // Services a dialog reaches outside itself; tests give their own.
    struct Services {
        HostShell* shell = nullptr;
        FileChooser* files = nullptr;
        ClipboardReader* clipboard = nullptr;
    };

    // `detected` receives the confirmed cameras and is compared for shared addresses; the
    // dialog may hold 256 minus its rows.
    AddCamerasDialog(QWidget* parent, DetectedCameraList& detected,
                     std::vector<std::string> modelNames, Services services);
    ~AddCamerasDialog() override;

    AddedCameraList& List() { return *list_; }
    CameraListView* View() const { return view_; }
    QtWindowHost& Host() { return *host_; }
    QLabel* CounterLabel() const { return counter_; }
    QPushButton* EditButton() const { return edit_; }
    QPushButton* AddButton() const { return add_; }
    QPushButton* DeleteButton() const { return delete_; }
    QPushButton* PasteButton() const { return paste_; }
    QPushButton* LoadButton() const { return load_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    void OnEdit();
    void OnAdd();
    void OnDelete();
    void OnPaste();
    void OnLoad();
    void OnOk();
    // Cancel, Escape and the window's Close: asks first when the list holds cameras.
    void reject() override;

  signals:
    // The entry dialog is about to run on `row` (tests drive it from here).
    void entryDialogOpening(QDialog* dialog);

  private:
    void RunEntryDialog(int row);
    void Import(const std::string& bytes);
    void UpdateButtons();

    DetectedCameraList& detected_;
    Services services_;
    std::unique_ptr<QtWindowHost> host_;
    std::unique_ptr<AddedCameraList> list_;
    AddedCameraModel* model_ = nullptr;
    CameraListView* view_ = nullptr;
    QLabel* remaining_ = nullptr;
    QLabel* counter_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* paste_ = nullptr;
    QPushButton* load_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace quor
