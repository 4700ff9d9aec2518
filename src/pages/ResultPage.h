#pragma once

#include <QWidget>

class QLineEdit;
class QLabel;
class QProgressBar;

namespace quor {

// Single-camera result page (wizard index 6).
class ResultPage : public QWidget {
    Q_OBJECT
  public:
    explicit ResultPage(QWidget* parent);

    void SetAddressText(const QString& text);
    // Success text naming the version of the label without its "ver" prefix.
    void SetResultVersion(const QString& versionLabel);

    QString AddressText() const;
    QString ResultText() const;
    int ProgressValue() const;

  private:
    void ShowResultText(const QString& text);

    QLineEdit* address_ = nullptr;
    QLabel* result_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

}  // namespace quor
