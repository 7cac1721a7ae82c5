#pragma once
// The network settings dialog: a card's addressing (DHCP or a
// static address, mask and gateway) and its web access protection (user name and
// password), checked and sent to the card with the network-settings command.
//
// Given the site around the card (the cards listed and this computer's networks), it
// also refuses an address another card or this computer has, and tells after a success
// when the card has left this computer's networks.

#include "cardwindow.h"
#include "settingsrules.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class CardLink;
class QLabel;
class QRegExpValidator;
struct CommandResult;

namespace Ui {
class SettingsDialog;
}

class SettingsDialog : public CardWindow {
    Q_OBJECT

public:
    // Commands go through `link`, which outlives the dialog.
    explicit SettingsDialog(CardLink &link, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // setCard() attaches the card to configure (a copy of its record) and the interface
    // it answered on; the form is filled with loadSettings().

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
    // addressing, the addresses, the protection, the user and the password. Each field
    // it changes gets a mark beside it, and both say "atual → planejado" in their
    // tooltips (a password by neither value); loadSettings() takes the marks away.
    void loadChange(const SettingsChange &change);

    // After every send attempt the cards may have changed (cardsMayHaveChanged(), and
    // the mark isRefreshPending()); closing the dialog while its command runs forgets the
    // command's outcome, and marks the change all the same.

private slots:
    // Connected by pointer to member in the constructor.
    void onApplyClicked();
    void onStaticAddressChosen();
    void onDhcpChosen();
    void onProtectionChosen();
    void onNoProtectionChosen();
    void showSpinner(int seconds);

private:
    // What the form shows, to tell what a change from the plan changes in it.
    struct Shown {
        bool dhcp = true;
        QString ip, mask, gateway;
        bool protection = false;
        QString user, password;
    };
    Shown shown() const;
    void markPlanned(const Shown &before);
    void setPlanMark(QLabel *mark, QWidget *field, const QString &text);
    void clearPlanMarks();
    void cardAttached(const CardRecord *record) override;
    // The form as a change for the settings rules.
    SettingsChange formChange() const;
    void setAddressFieldsEnabled(bool enabled);
    void setCredentialFieldsEnabled(bool enabled);
    void tell(const QString &message);
    void commandFinished(const CommandResult &result) override;
    void resultClosed();

    std::unique_ptr<Ui::SettingsDialog> ui;
    QRegExpValidator *ipValidator = nullptr; // owned by the dialog, shared by 3 fields
    bool closeAfterMessage = false;          // the shown box is a command's outcome
    std::optional<SettingsSite> site;        // what the settings are checked against
    QString outcomeNote;                     // what a success adds: the card left the networks
};
