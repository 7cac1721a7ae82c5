/*
 * Lets the user set a card's addressing and web protection, check them and send them, on top of
 * CardWindow's command, spinner and message box. loadSettings() fills the form from a card's
 * record and drops any plan marks; loadChange() then lays a plan over the form, taking shown()
 * before and after so that markPlanned() can flag each field that differs. Pressing apply turns
 * the form into a SettingsChange, runs it through SettingsRules (against the site once setSite()
 * was called) and sends the accepted record with CMD_SET_NETWORK. The closeAfterMessage flag, set
 * by commandFinished() and cleared by tell(), decides whether closing the message box also closes
 * the dialog.
 */
#include "settingsdialog.h"

#include "busyspinner.h"
#include "cardcommand.h"
#include "cardline.h"
#include "credentialvalidator.h"
#include "ipv4validator.h"
#include "settingsrules.h"
#include "ui_settingsdialog.h"

#include <QRegExpValidator>
#include <QTextDocument>

namespace {

// Handed to useSpinner() in the constructor as the send spinner's seconds.
constexpr int SEND_SPINNER_SECONDS = 3;

// Two address texts name the same address (010.001.000.001 is 10.1.0.1); texts that
// are no address are compared as they are.
bool sameAddress(const QString &a, const QString &b) {
    const std::optional<std::uint32_t> x = CardRecord::parseIpv4(a);
    const std::optional<std::uint32_t> y = CardRecord::parseIpv4(b);
    // A numeric compare needs both texts to parse; if only one parses, the texts are compared as
    // they are, so they differ.
    return x && y ? *x == *y : a == b;
}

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
    // Each credential field gets its own validator, parented to that field, unlike the one address
    // validator the three address fields share.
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
    // Both a check's message and a command's outcome close this same box, so resultClosed() reads
    // closeAfterMessage to tell them apart.
    connect(&message(), &ServiceMessage::closed, this, &SettingsDialog::resultClosed);
    // A new dialog shows no marks until loadChange() finds something to mark.
    clearPlanMarks();
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::setSite(const SettingsSite &around) {
    site = around;
}

void SettingsDialog::loadSettings(std::uint8_t dhcpDisabled, std::uint32_t ip, std::uint32_t mask,
                                  std::uint32_t gateway, std::uint8_t passwordProtected,
                                  const QString &user, const QString &password) {
    // The card's record becomes the new baseline, so marks left by an earlier plan no longer
    // apply.
    clearPlanMarks();
    // The handlers are called directly because they both check the radio and set the fields'
    // enabled state; setChecked() alone emits no clicked signal.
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
    // Taken before anything changes, so that markPlanned() sees only what this change did.
    const Shown before = shown();
    const bool addressGiven = change.ip || change.mask || change.gateway;
    // With no dhcp given, a given address means static: ip only gives value_or(false), so static
    // is chosen; nothing given gives true, and since dhcp is empty the addressing stays as it was.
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
    // Same rule: protection absent but a user or password given turns protection on; absent with
    // neither leaves it; an explicit false turns it off.
    if (change.protection.value_or(credentialsGiven))
        onProtectionChosen();
    else if (change.protection)
        onNoProtectionChosen();
    if (change.user)
        ui->userEdit->setText(*change.user);
    if (change.password) {
        ui->passwordEdit->setText(*change.password);
        // Without its own repeat the plan's password fills both fields, so they agree.
        ui->passwordRepeatEdit->setText(change.passwordRepeat.value_or(*change.password));
    }
    // Marks are only added, never removed here: a later loadChange() compares with the form just
    // before it, so a field an earlier plan marked keeps its mark.
    markPlanned(before);
}

void SettingsDialog::cardAttached(const CardRecord *record) {
    CardLine::show(ui->cardLabel, record);
}

SettingsDialog::Shown SettingsDialog::shown() const {
    // dhcp is true unless the static radio is checked, matching how formChange() reads it.
    return Shown{!ui->dhcpOffRadio->isChecked(),
                 ui->ipEdit->text(),
                 ui->maskEdit->text(),
                 ui->gatewayEdit->text(),
                 ui->protectionOnRadio->isChecked(),
                 ui->userEdit->text(),
                 ui->passwordEdit->text()};
}

void SettingsDialog::markPlanned(const Shown &before) {
    const Shown after = shown();
    const QString empty = tr("(vazio)");
    const auto value = [&empty](const QString &text) { return text.isEmpty() ? empty : text; };
    if (before.dhcp != after.dhcp)
        setPlanMark(ui->addressingPlanMark, ui->addressingGroup,
                    after.dhcp ? tr("DHCP: desativado → ativado (atual → planejado)")
                               : tr("DHCP: ativado → desativado (atual → planejado)"));
    const struct {
        QString before, after;
        QLabel *mark;
        QLineEdit *field;
        QString text;
    } addresses[] = {
        {before.ip, after.ip, ui->ipPlanMark, ui->ipEdit, tr("IP: %1 → %2 (atual → planejado)")},
        {before.mask, after.mask, ui->maskPlanMark, ui->maskEdit,
         tr("Máscara: %1 → %2 (atual → planejado)")},
        {before.gateway, after.gateway, ui->gatewayPlanMark, ui->gatewayEdit,
         tr("Gateway: %1 → %2 (atual → planejado)")},
    };
    for (const auto &address : addresses) {
        // Rewriting an address in another form gets no mark; a half-typed text is marked whenever
        // its characters change.
        if (!sameAddress(address.before, address.after))
            setPlanMark(address.mark, address.field,
                        address.text.arg(value(address.before), value(address.after)));
    }
    if (before.protection != after.protection)
        setPlanMark(ui->protectionPlanMark, ui->protectionGroup,
                    after.protection
                        ? tr("Proteção com senha: desativada → ativada (atual → planejado)")
                        : tr("Proteção com senha: ativada → desativada (atual → planejado)"));
    // The user name is compared character by character; there is no address normalising here.
    if (before.user != after.user)
        setPlanMark(
            ui->userPlanMark, ui->userEdit,
            tr("Usuário: %1 → %2 (atual → planejado)").arg(value(before.user), value(after.user)));
    // Neither password is shown, not even in a tooltip.
    if (before.password != after.password)
        setPlanMark(ui->passwordPlanMark, ui->passwordEdit,
                    tr("Senha: a atual → a planejada (nenhuma é mostrada)"));
}

void SettingsDialog::setPlanMark(QLabel *mark, QWidget *field, const QString &text) {
    // A tooltip is rendered as markup when it looks like markup: a user name from the
    // card or the plan goes in escaped.
    const QString tip = Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
    // The same tip goes on the mark and on its field, so hovering over either shows it.
    mark->setToolTip(tip);
    field->setToolTip(tip);
    // The mark stays visible until clearPlanMarks() runs.
    mark->show();
}

void SettingsDialog::clearPlanMarks() {
    const QPair<QLabel *, QWidget *> marks[] = {
        {ui->addressingPlanMark, ui->addressingGroup},
        {ui->ipPlanMark, ui->ipEdit},
        {ui->maskPlanMark, ui->maskEdit},
        {ui->gatewayPlanMark, ui->gatewayEdit},
        {ui->protectionPlanMark, ui->protectionGroup},
        {ui->userPlanMark, ui->userEdit},
        {ui->passwordPlanMark, ui->passwordEdit},
    };
    for (const auto &pair : marks) {
        // Each mark is hidden and both tooltips are emptied, so an unmarked field shows no stale
        // plan.
        pair.first->hide();
        pair.first->setToolTip(QString());
        pair.second->setToolTip(QString());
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
    // Closing this box leaves the dialog open with its input.
    closeAfterMessage = false;
    message().show(text);
}

SettingsChange SettingsDialog::formChange() const {
    // Everything the form shows is asked for: an empty field is an empty entry.
    SettingsChange change;
    // The addressing and the protection are always given, so the rules see the whole form, not a
    // partial plan.
    change.dhcp = !ui->dhcpOffRadio->isChecked();
    // The addresses are asked for only under a static address; under DHCP the disabled fields'
    // text is not sent to the rules.
    if (ui->dhcpOffRadio->isChecked()) {
        change.ip = ui->ipEdit->text();
        change.mask = ui->maskEdit->text();
        change.gateway = ui->gatewayEdit->text();
    }
    change.protection = ui->protectionOnRadio->isChecked();
    // The credentials follow the same rule: they go to the rules only when protection is on, and
    // then with the repeat so that the rules can compare the two.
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
    // Without setSite() only the record-level check runs, with no comparison against other cards
    // or this computer's networks.
    const SettingsRules::Outcome checked = site ? SettingsRules::check(card, formChange(), *site)
                                                : SettingsRules::check(*record, formChange());
    if (checked.problem) {
        tell(checked.problem->text());
        return;
    }
    // Cleared on each attempt, so a note from an earlier send does not follow a later one.
    outcomeNote.clear();
    // The note is worked out from the accepted outgoing record before sending, while the site is
    // at hand.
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
    // The next close of the box is for this outcome, so resultClosed() will close the dialog.
    closeAfterMessage = true;
    message().showOutcome(result, outcomeNote);
}

void SettingsDialog::resultClosed() {
    if (!closeAfterMessage)
        return; // a check's message: the dialog stays open with the input as it was
    closeAfterMessage = false;
    // Set before close(), so the main window learns that the cards may have changed when the
    // dialog finishes.
    markCardsMayHaveChanged();
    close();
}

void SettingsDialog::showSpinner(int seconds) {
    // Starts the spinner with the given number of seconds.
    spinner()->start(seconds);
}
