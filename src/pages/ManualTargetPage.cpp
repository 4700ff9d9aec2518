/*
 * Builds the manual-mode entry page in three groups: address and port, administrator login, and
 * what to do with the camera's settings. Validate walks the entries in a fixed order and stops at
 * the first problem, showing a box through the host given by SetHost and focusing that field.
 * GetAddressString, GetCredentialString, Retain and Backup read the entries back.
 * CheckDuplicateAddress compares the dotted address with the cameras of the discovery state given
 * by SetDiscoveryState.
 */
#include "pages/ManualTargetPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <cstdio>

#include "discovery/DiscoveryState.h"
#include "pages/IpAddressEdit.h"
#include "platform/WindowHost.h"
#include "resources/MessageCatalogue.h"
#include "resources/MessageIds.h"

namespace quor {

namespace {

// This is the longest administrator name or password the edits accept.
constexpr int kMaxEntryLength = 16;
constexpr unsigned kLowestCustomPort = 1024;
constexpr unsigned kHighestPort = 65535;

}  // namespace

ManualTargetPage::ManualTargetPage(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 8);
    outer->setSpacing(8);

    auto* target = new QGroupBox(QStringLiteral("Target camera"), this);
    auto* targetGrid = new QGridLayout(target);
    auto* addressLabel = new QLabel(QStringLiteral("&IP address:"), target);
    address_ = new IpAddressEdit(target);
    // The page opens with this address and port 80 filled in, so Validate's blank check fires only
    // after the user clears all four fields.
    address_->SetOctets({192, 168, 0, 100});
    addressLabel->setBuddy(address_->Field(0));
    targetGrid->addWidget(addressLabel, 0, 0);
    targetGrid->addWidget(address_, 0, 1, 1, 3, Qt::AlignLeft);

    auto* portLabel = new QLabel(QStringLiteral("Port No.:"), target);
    port80_ = new QRadioButton(QStringLiteral("80"), target);
    portCustom_ = new QRadioButton(target);
    portCustom_->setAccessibleName(QStringLiteral("Other port"));
    portEdit_ = new QLineEdit(QStringLiteral("1024"), target);
    // Up to ten digits reach Validate, which reads them as an unsigned 64-bit number, so an entry
    // such as 99999 is caught by the range check instead of wrapping.
    portEdit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), this));
    portEdit_->setMaxLength(10);
    portEdit_->setFixedWidth(portEdit_->fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
    auto* portRange = new QLabel(QStringLiteral("(&1024 to 65535)"), target);
    portRange->setBuddy(portEdit_);
    port80_->setChecked(true);
    // The edit stays disabled until the custom port is chosen; OnPortChoice follows the radio
    // buttons' clicks.
    portEdit_->setEnabled(false);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(port80_);
    portRow->addSpacing(12);
    portRow->addWidget(portCustom_);
    portRow->addWidget(portEdit_);
    portRow->addWidget(portRange);
    portRow->addStretch(1);
    targetGrid->addWidget(portLabel, 1, 0);
    targetGrid->addLayout(portRow, 1, 1, 1, 3);
    targetGrid->setColumnStretch(3, 1);
    outer->addWidget(target);

    auto* login = new QGroupBox(QStringLiteral("Login"), this);
    auto* loginGrid = new QGridLayout(login);
    auto* nameLabel = new QLabel(QStringLiteral("&Administrator name:"), login);
    nameEdit_ = new QLineEdit(login);
    nameEdit_->setMaxLength(kMaxEntryLength);
    nameLabel->setBuddy(nameEdit_);
    auto* passwordLabel = new QLabel(QStringLiteral("Administrator &password:"), login);
    passwordEdit_ = new QLineEdit(login);
    passwordEdit_->setMaxLength(kMaxEntryLength);
    passwordEdit_->setEchoMode(QLineEdit::Password);
    passwordLabel->setBuddy(passwordEdit_);
    loginGrid->addWidget(nameLabel, 0, 0);
    loginGrid->addWidget(nameEdit_, 0, 1);
    loginGrid->addWidget(passwordLabel, 1, 0);
    loginGrid->addWidget(passwordEdit_, 1, 1);
    loginGrid->setColumnStretch(2, 1);
    outer->addWidget(login);

    auto* setup = new QGroupBox(QStringLiteral("Setup data"), this);
    auto* setupLayout = new QVBoxLayout(setup);
    retainCheck_ = new QCheckBox(QStringLiteral("&Retain the current settings"), setup);
    backupCheck_ = new QCheckBox(QStringLiteral("Backup the current &settings"), setup);
    retainCheck_->setChecked(true);
    backupCheck_->setChecked(false);
    setupLayout->addWidget(retainCheck_);
    setupLayout->addWidget(backupCheck_);
    outer->addWidget(setup);
    outer->addStretch(1);

    connect(port80_, &QRadioButton::clicked, this, [this] { OnPortChoice(); });
    connect(portCustom_, &QRadioButton::clicked, this, [this] { OnPortChoice(); });
    // Because this uses toggled rather than clicked, setting the retain box from code also updates
    // the backup box.
    connect(retainCheck_, &QCheckBox::toggled, this, [this] { OnRetainClicked(); });
}

void ManualTargetPage::OnPortChoice() { portEdit_->setEnabled(portCustom_->isChecked()); }

void ManualTargetPage::OnRetainClicked() {
    // A backup only exists together with a retained configuration.
    if (retainCheck_->isChecked()) {
        backupCheck_->setEnabled(true);
    } else {
        // Unchecking retain clears and disables the backup box, so checking retain again brings
        // backup back unchecked.
        backupCheck_->setChecked(false);
        backupCheck_->setEnabled(false);
    }
}

// The box appears only when a host is set, but the focus moves either way. A line edit's text is
// selected so that the next typing replaces it.
void ManualTargetPage::Tell(int messageId, QWidget* focus) {
    if (host_ != nullptr) {
        host_->MessageBox({MessageCatalogue::Text(messageId, host_),
                           MessageCatalogue::Text(msg::kInformationCaption, host_), BoxButtons::Ok,
                           BoxIcon::Exclamation});
    }
    if (focus != nullptr) {
        focus->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(focus)) edit->selectAll();
    }
}

bool ManualTargetPage::Validate() {
    // The entries are bounded by their controls (16 characters, digits only), so what the
    // reading step could refuse never reaches here; the checks below are the page's own.
    if (address_->IsBlank()) {
        Tell(msg::kInputIpAddress, address_->Field(0));
        return false;
    }
    if (portCustom_->isChecked()) {
        bool ok = false;
        // Empty text fails the conversion. A port of 80 typed here is refused, because the custom
        // port must be 1024 to 65535; the 80 radio button covers port 80.
        const qulonglong port = portEdit_->text().toULongLong(&ok);
        if (!ok || port < kLowestCustomPort || port > kHighestPort) {
            Tell(msg::kInputPort, portEdit_);
            return false;
        }
    }
    // The name is checked before the password, and both use the same message, so the focus lands
    // on the first empty one.
    if (nameEdit_->text().isEmpty()) {
        Tell(msg::kInputNameAndPassword, nameEdit_);
        return false;
    }
    if (passwordEdit_->text().isEmpty()) {
        Tell(msg::kInputNameAndPassword, passwordEdit_);
        return false;
    }
    return true;
}

std::string ManualTargetPage::DottedAddress() const {
    const auto o = address_->Octets();
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", o[0], o[1], o[2], o[3]);
    return text;
}

std::string ManualTargetPage::GetAddressString() const {
    std::string address = DottedAddress();
    if (portCustom_->isChecked()) address += ":" + std::to_string(portEdit_->text().toULongLong());
    return address;
}

QString ManualTargetPage::GetCredentialString() const {
    return nameEdit_->text() + QLatin1Char(':') + passwordEdit_->text();
}

bool ManualTargetPage::CheckDuplicateAddress() {
    // Without a discovery state there is nothing to compare against, so the address is accepted.
    if (discovery_ == nullptr) return true;
    const std::string address = DottedAddress();
    int count = 0;
    for (const DiscoveredCamera& camera : discovery_->Snapshot()) {
        // Entries whose MAC address is empty are skipped.
        if (camera.macAddress[0] == '\0') continue;
        char text[32];
        std::snprintf(text, sizeof text, "%d.%d.%d.%d", camera.ipAddress[0], camera.ipAddress[1],
                      camera.ipAddress[2], camera.ipAddress[3]);
        if (address == text) ++count;
    }
    if (count <= 1) return true;
    if (host_ != nullptr) {
        host_->MessageBox(
            {u"There is more than one camera with the same IP address.\r\n"
             u"Cannot proceed with the upgrade.",
             MessageCatalogue::Text(msg::kErrorCaption, host_), BoxButtons::Ok, BoxIcon::Stop});
    }
    return false;
}

bool ManualTargetPage::Retain() const { return retainCheck_->isChecked(); }

// Backup counts only together with retain, whatever the backup box shows.
bool ManualTargetPage::Backup() const {
    return retainCheck_->isChecked() && backupCheck_->isChecked();
}

}  // namespace quor
