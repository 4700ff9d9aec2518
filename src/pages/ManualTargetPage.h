#pragma once

#include <QWidget>
#include <string>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace quor {

class DiscoveryState;
class IpAddressEdit;
class WindowHost;

// Manual-mode target page (wizard index 3): the camera's address and HTTP port, the
// administrator's name and password, and what happens to the camera's settings.
class ManualTargetPage : public QWidget {
    Q_OBJECT
  public:
    explicit ManualTargetPage(QWidget* parent);

    // The window host that shows this page's message boxes (the wizard's).
    void SetHost(WindowHost* host) { host_ = host; }
    // The wizard's discovery state, for the duplicate-address check (given each time the page
    // is shown).
    void SetDiscoveryState(const DiscoveryState* state) { discovery_ = state; }

    // Checks every entry in order; shows the first problem, moves the focus to its field and
    // returns false.
    bool Validate();
    // "a.b.c.d", or "a.b.c.d:port" when the custom port is chosen.
    std::string GetAddressString() const;
    // Name, ":" and password.
    QString GetCredentialString() const;
    // False (after an error box) when more than one detected camera has the entered address.
    bool CheckDuplicateAddress();
    bool Retain() const;
    bool Backup() const;

    // The controls, for the wizard's focus handling and for tests.
    IpAddressEdit* AddressEdit() const { return address_; }
    QRadioButton* Port80Radio() const { return port80_; }
    QRadioButton* CustomPortRadio() const { return portCustom_; }
    QLineEdit* PortEdit() const { return portEdit_; }
    QLineEdit* NameEdit() const { return nameEdit_; }
    QLineEdit* PasswordEdit() const { return passwordEdit_; }
    QCheckBox* RetainCheck() const { return retainCheck_; }
    QCheckBox* BackupCheck() const { return backupCheck_; }

  private:
    void OnRetainClicked();
    void OnPortChoice();
    std::string DottedAddress() const;
    void Tell(int messageId, QWidget* focus);

    WindowHost* host_ = nullptr;
    const DiscoveryState* discovery_ = nullptr;
    IpAddressEdit* address_ = nullptr;
    QRadioButton* port80_ = nullptr;
    QRadioButton* portCustom_ = nullptr;
    QLineEdit* portEdit_ = nullptr;
    QLineEdit* nameEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QCheckBox* retainCheck_ = nullptr;
    QCheckBox* backupCheck_ = nullptr;
};

}  // namespace quor
