#pragma once

#include <QPlainTextEdit>

namespace quor {

// A text box drawn black on white in every state, read-only or disabled included, so that a
// log or notice stays as legible as paper.
class WhiteEdit : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit WhiteEdit(QWidget* parent = nullptr);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void ApplyColours();
    bool applying_ = false;
};

}  // namespace quor
