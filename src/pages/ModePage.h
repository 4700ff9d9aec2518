#pragma once

#include <QWidget>

class QGroupBox;
class QLabel;
class QRadioButton;

namespace quor {

class WindowHost;

// The choice between automatic mode (cameras found on the local segment) and manual mode (one
// camera by address). Starts at automatic and keeps the last choice for the whole run; the
// wizard reads it when Next is pressed.
class ModePage : public QWidget {
    Q_OBJECT

  public:
    ModePage(QWidget* parent, WindowHost* host);

    // Sets the captions and moves the focus to the selected mode (each time the page is shown).
    void Refresh();
    // True when "Manual mode" is selected.
    bool IsManual() const;

    QGroupBox* Group() const { return group_; }
    QRadioButton* AutomaticRadio() const { return automatic_; }
    QRadioButton* ManualRadio() const { return manual_; }
    QLabel* Explanation() const { return explanation_; }

  private:
    WindowHost* host_;
    QGroupBox* group_ = nullptr;
    QRadioButton* automatic_ = nullptr;
    QRadioButton* manual_ = nullptr;
    QLabel* explanation_ = nullptr;
};

}  // namespace quor
