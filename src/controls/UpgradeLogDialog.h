#pragma once

#include <QDialog>
#include <memory>

class QPlainTextEdit;
class QPushButton;

namespace quor {

class BatchScheduler;
class FileChooser;
class QtWindowHost;

// The "Upgrade log" dialog shown when a batch is over: one line per camera that took part, as
// the batch list gives it, read-only, shown from its first line with nothing selected. "Close"
// and Escape end it; Enter does nothing. "Save..." writes the log as a UTF-8 text file wherever
// the user chooses.
class UpgradeLogDialog : public QDialog {
    Q_OBJECT

  public:
    // Reads the lines of `list` once, now. `files` asks where to save (may be null: no saving).
    UpgradeLogDialog(QWidget* parent, const BatchScheduler& list, FileChooser* files);
    ~UpgradeLogDialog() override;

    QPlainTextEdit* TextEdit() const { return text_; }
    QPushButton* CloseButton() const { return close_; }
    QPushButton* SaveButton() const { return save_; }
    // Boxes of the dialog (a file that cannot be written); tests answer them.
    QtWindowHost& Host() { return *host_; }
    // The log as shown (lines ended by line feeds).
    QString Text() const;

    // Asks where to save and writes the log there; true once it is written.
    bool Save();

    // The name proposed for a saved log: "upgrade-log-YYYYMMDD-HHMM.txt" of the local time.
    static QString SuggestedName();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    std::unique_ptr<QtWindowHost> host_;
    FileChooser* files_;
    QPlainTextEdit* text_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace quor
