#include "settingsdialog.h"

#include "busyspinner.h"
#include "cardcommand.h"
#include "credentialvalidator.h"
#include "ipv4validator.h"
#include "settingsrules.h"
#include "ui_settingsdialog.h"

#include <QRegExpValidator>

namespace {

constexpr int SEND_SPINNER_SECONDS = 3;

} // namespace

SettingsDialog::SettingsDialog(CardLink &link, QWidget *parent)
    : CardWindow(link, ServiceMessage::Kind::Settings, Effect::MayChangeCards, parent),
      ui(std::make_unique<Ui::SettingsDialog>()) {
    ui->setupUi(this);
    setWindowTitle(tr("Configurações Iniciais"));

    ipValidator = Ipv4Validator::createValidator(this);
    ui->ipEdit->setValidator(ipValidator);
    ui->maskEdit->setValidator(ipValidator);
    ui->gatewayEdit->setValidator(ipValidator);
    for (QLineEdit *field : {ui->userEdit, ui->passwordEdit, ui->passwordRepeatEdit})
        field->setValidator(new CredentialValidator(field));

    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);

    ui->passwordEdit->setEchoMode(QLineEdit::Password);
    ui->passwordRepeatEdit->setEchoMode(QLineEdit::Password);

    connect(ui->applyButton, &QPushButton::clicked, this, &SettingsDialog::onApplyClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->dhcpOffRadio, &QRadioButton::clicked, this, &SettingsDialog::onStaticAddressChosen);
    connect(ui->dhcpOnRadio, &QRadioButton::clicked, this, &SettingsDialog::onDhcpChosen);
    connect(ui->protectionOnRadio, &QRadioButton::clicked, this,
            &SettingsDialog::onProtectionChosen);
    connect(ui->protectionOffRadio, &QRadioButton::clicked, this,
            &SettingsDialog::onNoProtectionChosen);

    useSpinner(ui->spinnerLabel, SEND_SPINNER_SECONDS);
    connect(&message(), &ServiceMessage::closed, this, &SettingsDialog::resultClosed);
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::setSite(const SettingsSite &around) {
    site = around;
}

void SettingsDialog::loadSettings(std::uint8_t dhcpDisabled, std::uint32_t ip, std::uint32_t mask,
                                  std::uint32_t gateway, std::uint8_t passwordProtected,
                                  const QString &user, const QString &password) {
    if (dhcpDisabled != 0)
        onStaticAddressChosen();
    else
        onDhcpChosen();

    ui->ipEdit->setText(CardRecord::ipv4ToText(ip));
    ui->maskEdit->setText(CardRecord::ipv4ToText(mask));
    ui->gatewayEdit->setText(CardRecord::ipv4ToText(gateway));

    ui->userEdit->setText(user);
    ui->passwordEdit->setText(password);
    ui->passwordRepeatEdit->setText(password);

    if (passwordProtected != 0)
        onProtectionChosen();
    else
        onNoProtectionChosen();
}

void SettingsDialog::loadChange(const SettingsChange &change) {
    const bool addressGiven = change.ip || change.mask || change.gateway;
    if (change.dhcp.value_or(!addressGiven) == false)
        onStaticAddressChosen();
    else if (change.dhcp)
        onDhcpChosen();
    if (change.ip)
        ui->ipEdit->setText(*change.ip);
    if (change.mask)
        ui->maskEdit->setText(*change.mask);
    if (change.gateway)
        ui->gatewayEdit->setText(*change.gateway);

    const bool credentialsGiven = change.user || change.password;
    if (change.protection.value_or(credentialsGiven))
        onProtectionChosen();
    else if (change.protection)
        onNoProtectionChosen();
    if (change.user)
        ui->userEdit->setText(*change.user);
    if (change.password) {
        ui->passwordEdit->setText(*change.password);
        ui->passwordRepeatEdit->setText(change.passwordRepeat.value_or(*change.password));
    }
}

void SettingsDialog::setAddressFieldsEnabled(bool enabled) {
    ui->ipEdit->setEnabled(enabled);
    ui->maskEdit->setEnabled(enabled);
    ui->gatewayEdit->setEnabled(enabled);
}

void SettingsDialog::setCredentialFieldsEnabled(bool enabled) {
    ui->userEdit->setEnabled(enabled);
    ui->passwordEdit->setEnabled(enabled);
    ui->passwordRepeatEdit->setEnabled(enabled);
}

void SettingsDialog::onStaticAddressChosen() {
    setAddressFieldsEnabled(true);
    ui->dhcpOffRadio->setChecked(true);
}

void SettingsDialog::onDhcpChosen() {
    setAddressFieldsEnabled(false);
    ui->dhcpOnRadio->setChecked(true);
}

void SettingsDialog::onProtectionChosen() {
    setCredentialFieldsEnabled(true);
    ui->protectionOnRadio->setChecked(true);
}

void SettingsDialog::onNoProtectionChosen() {
    setCredentialFieldsEnabled(false);
    ui->protectionOffRadio->setChecked(true);
}

void SettingsDialog::tell(const QString &text) {
    closeAfterMessage = false;
    message().show(text);
}

SettingsChange SettingsDialog::formChange() const {
    // Everything the form shows is asked for: an empty field is an empty entry.
    SettingsChange change;
    change.dhcp = !ui->dhcpOffRadio->isChecked();
    if (ui->dhcpOffRadio->isChecked()) {
        change.ip = ui->ipEdit->text();
        change.mask = ui->maskEdit->text();
        change.gateway = ui->gatewayEdit->text();
    }
    change.protection = ui->protectionOnRadio->isChecked();
    if (ui->protectionOnRadio->isChecked()) {
        change.user = ui->userEdit->text();
        change.password = ui->passwordEdit->text();
        change.passwordRepeat = ui->passwordRepeatEdit->text();
    }
    return change;
}

void SettingsDialog::onApplyClicked() {
    // One press at a time: nothing new while a command runs or its outcome is shown.
    if (busy())
        return;

    // Nothing to send to: the main window always attaches a card first.
    const CardRecord *record = attachedCard();
    if (record == nullptr) {
        tell(tr("Selecione um item válido"));
        return;
    }

    // Against the site when the dialog knows it: neither another card's address nor
    // this computer's.
    const FoundCard card{std::make_shared<CardRecord>(*record), command().targetInterface()};
    const SettingsRules::Outcome checked = site ? SettingsRules::check(card, formChange(), *site)
                                                : SettingsRules::check(*record, formChange());
    if (checked.problem) {
        tell(checked.problem->text());
        return;
    }
    outcomeNote.clear();
    if (site) {
        if (const std::optional<QString> note =
                SettingsRules::outsideNote(card, checked.outgoing, site->networks))
            outcomeNote = *note;
    }

    // Out of the interface the card was found on, the spinner turning; the outcome
    // comes to commandFinished().
    sendToCard(CMD_SET_NETWORK, checked.outgoing.record());
}

void SettingsDialog::commandFinished(const CommandResult &result) {
    closeAfterMessage = true;
    message().showOutcome(result, outcomeNote);
}

void SettingsDialog::resultClosed() {
    if (!closeAfterMessage)
        return; // a check's message: the dialog stays open with the input as it was
    closeAfterMessage = false;
    markCardsMayHaveChanged();
    close();
}

void SettingsDialog::showSpinner(int seconds) {
    spinner()->start(seconds);
}
