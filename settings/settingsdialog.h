#pragma once
// The network settings dialog: a card's addressing (DHCP or a
// static address, mask and gateway) and its web access protection (user name and
// password), checked and sent to the card with the network-settings command.
//
// Given the site around the card (the cards listed and this computer's networks), it
// also refuses an address another card or this computer has, and tells after a success
// when the card has left this computer's networks.

#include "cardrecord.h"
#include "settingsrules.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class CardCommand;
class CardLink;
class QMovie;
class QRegExpValidator;
class QTimer;
class ServiceMessage;
struct CommandResult;

namespace Ui {
class SettingsDialog;
}

class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    // Commands go through `link`, which outlives the dialog.
    explicit SettingsDialog(CardLink &link, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // Attaches the card to configure and the interface it answered on (the command goes
    // out of it), or none with nullptr. The dialog keeps its own copy of the record: a
    // search while the dialog is open can neither release it nor redirect the command
    // to another card.
    void setCard(const CardRecord *record, const QString &interfaceName);
    // The attached copy, or nullptr when no card is attached.
    const CardRecord *attachedCard() const;
    // The cards listed and this computer's networks, which the settings are checked
    // against from now on.
    void setSite(const SettingsSite &site);

    // Fills the form from a card's record: radio buttons and enabled
    // states, the three addresses as dotted text, the user name and the password
    // (in both password fields).
    void loadSettings(std::uint8_t dhcpDisabled, std::uint32_t ip, std::uint32_t mask,
                      std::uint32_t gateway, std::uint8_t passwordProtected, const QString &user,
                      const QString &password);

    // Lays what `change` gives over the form (what it leaves out stays): the
    // addressing, the addresses, the protection, the user and the password.
    void loadChange(const SettingsChange &change);

    // Set after every send attempt and by the main window when it opens the dialog;
    // read and cleared by the main window when the dialog finishes.
    void setRefreshPending() { refreshPending = true; }
    void clearRefreshPending() { refreshPending = false; }
    bool isRefreshPending() const { return refreshPending; }

    // Closing the dialog while its command runs forgets the command's outcome (no box
    // comes later); the dialog is marked for a new search all the same.
    void done(int result) override;

private slots:
    // Connected by pointer to member in the constructor.
    void onApplyClicked();
    void onStaticAddressChosen();
    void onDhcpChosen();
    void onProtectionChosen();
    void onNoProtectionChosen();
    void showSpinner(int seconds);

private:
    // The form as a change for the settings rules.
    SettingsChange formChange() const;
    void setAddressFieldsEnabled(bool enabled);
    void setCredentialFieldsEnabled(bool enabled);
    void hideSpinner();
    void tell(const QString &message);
    void commandFinished(const CommandResult &result);
    void resultClosed();

    std::unique_ptr<Ui::SettingsDialog> ui;
    bool refreshPending = false;
    QRegExpValidator *ipValidator = nullptr; // owned by the dialog, shared by 3 fields
    QMovie *spinnerMovie = nullptr;          // owned by the dialog, made on first use
    QTimer *spinnerTimer = nullptr;          // owned by the dialog
    CardCommand *command = nullptr;          // owned by the dialog
    ServiceMessage *message = nullptr;       // owned by the dialog
    bool closeAfterMessage = false;          // the shown box is a command's outcome
    std::optional<SettingsSite> site;        // what the settings are checked against
    QString outcomeNote;                     // what a success adds: the card left the networks
};
