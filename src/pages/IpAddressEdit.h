#pragma once

#include <QFrame>
#include <array>

class QLineEdit;

namespace quor {

// The four-field IPv4 address entry: four fields of 0 to 255 separated by dots. Typing a dot,
// filling three digits or pressing the right arrow at a field's end moves to the next field;
// Backspace in an empty field and the left arrow at a field's start move back. An entirely blank
// control is told apart from a partly filled one, whose blank fields count as 0.
class IpAddressEdit : public QFrame {
    Q_OBJECT
  public:
    explicit IpAddressEdit(QWidget* parent);

    // True when all four fields are empty.
    bool IsBlank() const;
    // The four numbers; a blank field counts as 0.
    std::array<int, 4> Octets() const;
    void SetOctets(const std::array<int, 4>& octets);
    void Clear();
    // Moves the keyboard focus into a field (0..3) and selects its text.
    void FocusField(int field);
    QLineEdit* Field(int index) const { return fields_[index]; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

  private:
    int IndexOf(QObject* field) const;
    void OnEdited(int index);

    std::array<QLineEdit*, 4> fields_{};

    // Set when three digits carried the typing on to the next field: a dot typed right after

    // belongs to the field just left, as the classic control treats it.

    bool justAdvanced_ = false;
};

}  // namespace quor
