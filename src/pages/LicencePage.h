#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace quor {

class WindowHost;

// The licence agreement: the agreement text and the "Agree" / "Not agree" choice, which enables
// and disables the wizard's Next button. The choice starts at "Not agree" and is kept for the
// whole run.
class LicencePage : public QWidget {
    Q_OBJECT

  public:
    LicencePage(QWidget* parent, WindowHost* host, QPushButton* nextButton);

    // Reads the choice, moves the focus to the selected button; true when "Agree" is selected.
    bool IsAgreed();

    QPlainTextEdit* AgreementEdit() const { return text_; }
    QRadioButton* AgreeRadio() const { return agree_; }
    QRadioButton* NotAgreeRadio() const { return notAgree_; }

  private:
    void OnChoice();

    QPushButton* next_;
    QPlainTextEdit* text_ = nullptr;
    QRadioButton* notAgree_ = nullptr;
    QRadioButton* agree_ = nullptr;
};

}  // namespace quor
