#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QGroupBox;

namespace quor {

// Single-camera progress page: the confirmation before the upgrade (wizard index 4) and,
// unchanged, the page shown while the upgrade runs (index 5).
class ProgressPage : public QWidget {
    Q_OBJECT
public:
    explicit ProgressPage(QWidget* parent);

    void SetAddressText(const QString& text);
    void SetCurrentVersion(const QString& text);
    void SetNewVersion(const QString& text);
    void SetStatusLine(const QString& text);
    // Shows the text of a status code 0..9; any other code leaves the text as it is.
    void ShowStatus(int code);
    void ResetProgress();
    void SetSetupChoice(bool retain, bool backup);

    // The bar (range 0..10000) the upgrade moves.
    QProgressBar* ProgressBar() const { return progress_; }
    int ProgressValue() const;
    bool RetainChosen() const { return retain_; }
    bool DeleteAfterRestore() const { return deleteAfterRestore_; }

    QString AddressText() const;
    QString CurrentVersionText() const;
    QString NewVersionText() const;
    QString StatusLineText() const;
    QString StatusText() const;
    QString SetupLineText() const;

private:
    QLineEdit* address_ = nullptr;
    QLineEdit* currentVersion_ = nullptr;
    QLineEdit* newVersion_ = nullptr;
    QLineEdit* setupLine_ = nullptr;
    QLineEdit* statusLine_ = nullptr;
    QLineEdit* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    bool retain_ = true;
    bool deleteAfterRestore_ = true;
};

}  // namespace quor
