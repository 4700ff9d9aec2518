#pragma once

#include <QString>
#include <string>

#include "platform/WindowHost.h"

class QWidget;

namespace quor {

// The file choosers of a Qt window. Filters are written the traditional way,
// "Description (*.ext)|*.ext|...||", and turned into the chooser's own form.
class QtFileChooser : public FileChooser {
  public:
    explicit QtFileChooser(QWidget* parent) : parent_(parent) {}

    bool ChooseOpenFile(const std::u16string& filter, std::string& pathOut) override;
    // Proposes the name in the user's documents folder (the home folder when there is none).
    bool ChooseSaveFile(const std::u16string& filter, const std::u16string& suggestedName,
                        std::string& pathOut) override;

    // "A (*.txt)|*.txt|B (*.*)|*.*||" -> "A (*.txt);;B (*.*)"
    static QString ToQtFilter(const std::u16string& filter);

  private:
    QWidget* parent_;
};

}  // namespace quor
