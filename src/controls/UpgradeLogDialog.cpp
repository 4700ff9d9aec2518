/*
 * Builds the read-only upgrade log dialog: a WhiteEdit filled once from the list's log text, with
 * Save and Close buttons. Save asks the FileChooser for a path and writes through QSaveFile. A
 * failure is reported through the dialog's own QtWindowHost, so tests can answer that box. The
 * destructor shuts the host down.
 */
#include "controls/UpgradeLogDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/DisplayText.h"
#include "controls/QtWindowHost.h"
#include "controls/WhiteEdit.h"
#include "lists/BatchScheduler.h"
#include "platform/Clock.h"
#include "platform/WindowHost.h"
#include "resources/MessageCatalogue.h"
#include "resources/MessageIds.h"

namespace quor {
namespace {

// 319 x 199 dialog units.
constexpr int kWidth = 478;
constexpr int kHeight = 330;

}  // namespace

UpgradeLogDialog::UpgradeLogDialog(QWidget* parent, const BatchScheduler& list, FileChooser* files)
    : QDialog(parent), files_(files) {
    // The host's window is this dialog, so its boxes are parented to it. The host has no Qt parent
    // and is owned by the unique_ptr.
    host_ = std::make_unique<QtWindowHost>(this);
    setWindowTitle(QStringLiteral("Upgrade log"));
    setObjectName(QStringLiteral("UpgradeLogDialog"));
    resize(kWidth, kHeight);
    setSizeGripEnabled(true);

    text_ = new WhiteEdit(this);
    text_->setObjectName(QStringLiteral("log"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The log is read only here; later changes to the list do not reach the dialog.
    text_->setPlainText(DisplayText(list.LogText()));

    save_ = new QPushButton(QStringLiteral("&Save..."), this);
    save_->setObjectName(QStringLiteral("save"));
    // With no chooser, the button is disabled, and Save() also returns false on its own.
    save_->setEnabled(files_ != nullptr);
    close_ = new QPushButton(QStringLiteral("Close"), this);
    close_->setObjectName(QStringLiteral("close"));
    // Enter closes nothing: neither button is pressed by it.
    for (QPushButton* b : {save_, close_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumWidth(88);
    }
    connect(save_, &QPushButton::clicked, this, [this] { Save(); });
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save_);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(text_, 1);
    layout->addLayout(buttons);
    close_->setFocus(Qt::OtherFocusReason);
}

// Releases any worker still waiting on one of the dialog's boxes before the host is destroyed.
UpgradeLogDialog::~UpgradeLogDialog() { host_->Shutdown(); }

QString UpgradeLogDialog::Text() const { return text_->toPlainText(); }

void UpgradeLogDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Once the dialog is up: the caret at the start, nothing selected, the first line in view.
    QTimer::singleShot(0, this, [this] {
        QTextCursor cursor = text_->textCursor();
        cursor.movePosition(QTextCursor::Start);
        text_->setTextCursor(cursor);
        text_->ensureCursorVisible();
        text_->verticalScrollBar()->setValue(0);
    });
}

void UpgradeLogDialog::keyPressEvent(QKeyEvent* event) {
    // Swallowed before QDialog sees them. Every other key, Escape included, goes on to QDialog,
    // which rejects the dialog on Escape.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QString UpgradeLogDialog::SuggestedName() {
    // Every field is zero-padded, so month 3 and minute 7 are written as "03" and "07".
    const Clock::LocalTime t = Clock::Local();
    return QString::asprintf("upgrade-log-%04d%02d%02d-%02d%02d.txt", t.year, t.month, t.day,
                             t.hour, t.minute);
}

// Returns false without a box when there is no chooser or the user cancels it. Only a failed write
// shows a box.
bool UpgradeLogDialog::Save() {
    if (!files_) return false;
    std::string path;
    if (!files_->ChooseSaveFile(u"Text files (*.txt)|*.txt|All files (*)|*||",
                                SuggestedName().toStdU16String(), path))
        return false;
    // Written beside the target and moved over it only when complete: a failed save never
    // leaves half a log in place of a file the user had.
    const QString target = QString::fromStdString(path);
    QSaveFile file(target);
    const QByteArray bytes = Text().toUtf8();
    // Comparing the count written with the size catches a short write. commit() then moves the
    // temporary file over the target.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    // The error text is taken first; cancelWriting then discards the partial temporary file.
    const QString reason = file.errorString();
    file.cancelWriting();
    // The box goes through the host, so a test answerer or a real box on this dialog receives it.
    host_->MessageBox({QStringLiteral("The upgrade log could not be saved to\n%1\n\n%2")
                           .arg(target, reason)
                           .toStdU16String(),
                       MessageCatalogue::Text(msg::kErrorCaption, host_.get()), BoxButtons::Ok,
                       BoxIcon::Stop});
    return false;
}

}  // namespace quor
