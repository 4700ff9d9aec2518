#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace quor {

class WindowHost;

// The first wizard page: the headline "<model> <version label> Firmware Upgrade" and the
// operating precautions. Creating it titles the wizard's window "Quor " + the headline.
class PrecautionsPage : public QWidget {
    Q_OBJECT

  public:
    PrecautionsPage(QWidget* parent, WindowHost* host, const QString& modelName,
                    const QString& versionLabel);

    QString Headline() const { return headline_; }
    QLineEdit* HeadlineEdit() const { return headlineEdit_; }
    QPlainTextEdit* BodyEdit() const { return bodyEdit_; }

  private:
    QString headline_;
    QLineEdit* headlineEdit_ = nullptr;
    QPlainTextEdit* bodyEdit_ = nullptr;
};

}  // namespace quor
