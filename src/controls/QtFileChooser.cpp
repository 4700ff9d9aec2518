/*
 * Shows Qt's open and save file dialogs for a filter written as alternating descriptions and
 * patterns separated by '|', converting it into Qt's ';;'-separated name filters. Each chooser
 * returns false when the dialog gives no path, as when the user cancels. Otherwise it writes the
 * chosen path, converted with toStdString, to pathOut.
 */
#include "controls/QtFileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QStringList>

namespace quor {

QString QtFileChooser::ToQtFilter(const std::u16string& filter) {
    const QStringList parts = QString::fromStdU16String(filter).split(QLatin1Char('|'));
    QStringList entries;
    // Pairs of description and pattern; the description already names its patterns.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        if (description.isEmpty()) break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (description.contains(QLatin1Char('(')))
            entries << description;
        else
            entries << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

bool QtFileChooser::ChooseOpenFile(const std::u16string& filter, std::string& pathOut) {
    const QString path =
        QFileDialog::getOpenFileName(parent_, QString(), QString(), ToQtFilter(filter));
    if (path.isEmpty()) return false;
    pathOut = path.toStdString();
    return true;
}

bool QtFileChooser::ChooseSaveFile(const std::u16string& filter,
                                   const std::u16string& suggestedName, std::string& pathOut) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The save dialog opens in the documents folder, or in the home folder when that folder is
    // unknown or missing, with the suggested name filled in.
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    const QString path = QFileDialog::getSaveFileName(
        parent_, QString(), QDir(folder).filePath(QString::fromStdU16String(suggestedName)),
        ToQtFilter(filter));
    if (path.isEmpty()) return false;
    pathOut = path.toStdString();
    return true;
}

}  // namespace quor
