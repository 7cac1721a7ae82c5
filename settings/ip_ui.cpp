#include "ip_ui.h"

#include "cardcommand.h"
#include "ipv4validator.h"
#include "servicemessage.h"
#include "ui_ip_ui.h"
#include "upslink.h"

#include <QDebug>
#include <QMovie>
#include <QRegExpValidator>
#include <QTimer>

namespace {

constexpr int SEND_SPINNER_SECONDS = 3;

QString dotted(std::uint32_t value) {
    return QString::asprintf("%d.%d.%d.%d", int((value >> 24) % 256), int((value >> 16) % 256),
                             int((value >> 8) % 256), int(value % 256));
}

} // namespace

static void initSettingsResources() {
    // The images live in a static library: register them before the form needs them.
    Q_INIT_RESOURCE(resources);
}

ip_ui::ip_ui(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::ip_ui>()) {
    initSettingsResources();
    ui->setupUi(this); // ends by connecting the on_* slots by name
    setWindowTitle(tr("Configurações Iniciais"));

    device.reset();

    ipValidator = Ipv4Validator::createValidator(this);
    ui->lineEdit_ip->setValidator(ipValidator);
    ui->lineEdit_mask->setValidator(ipValidator);
    ui->lineEdit_gateway->setValidator(ipValidator);

    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);

    ui->lineEdit_passwd->setEchoMode(QLineEdit::Password);
    ui->lineEdit_passwd2->setEchoMode(QLineEdit::Password);

    spinnerTimer = new QTimer(this);
    spinnerTimer->setSingleShot(true);
    connect(spinnerTimer, &QTimer::timeout, this, &ip_ui::hideSpinner);

    command = new CardCommand(this);
    connect(command, &CardCommand::finished, this, &ip_ui::commandFinished);
    message = new ServiceMessage(ServiceMessage::Kind::Settings, this);
    connect(message, &ServiceMessage::closed, this, &ip_ui::resultClosed);

    upslink::instance(); // the program's first use of the link starts it
    refreshPending = false;
}

ip_ui::~ip_ui() = default;

void ip_ui::setDevice(const upsdevice *card) {
    setDevice(card, upslink::instance()->interfaceName());
}

void ip_ui::setDevice(const upsdevice *card, const QString &interfaceName) {
    if (card == nullptr) {
        device.reset();
        deviceInterface.clear();
        return;
    }
    device = *card;
    deviceInterface = interfaceName;
}

void ip_ui::loadSettings(std::uint8_t dhcpDisabled, std::uint32_t ip, std::uint32_t mask,
                         std::uint32_t gateway, std::uint8_t passwordProtected, const QString &user,
                         const QString &password) {
    qDebug() << "Disable DHCP>" << dhcpDisabled;
    if (dhcpDisabled != 0)
        on_radio_noDHCP_clicked();
    else
        on_radio_yesDHCP_clicked();

    ui->lineEdit_ip->setText(dotted(ip));
    ui->lineEdit_mask->setText(dotted(mask));
    ui->lineEdit_gateway->setText(dotted(gateway));

    ui->lineEdit_user->setText(user);
    ui->lineEdit_passwd->setText(password);
    ui->lineEdit_passwd2->setText(password);

    if (passwordProtected != 0)
        on_radio_yesPass_clicked();
    else
        on_radio_noPass_clicked();
}

void ip_ui::on_pushButton_2_clicked() {
    close();
}

void ip_ui::setAddressFieldsEnabled(bool enabled) {
    ui->lineEdit_ip->setEnabled(enabled);
    ui->lineEdit_mask->setEnabled(enabled);
    ui->lineEdit_gateway->setEnabled(enabled);
}

void ip_ui::setCredentialFieldsEnabled(bool enabled) {
    ui->lineEdit_user->setEnabled(enabled);
    ui->lineEdit_passwd->setEnabled(enabled);
    ui->lineEdit_passwd2->setEnabled(enabled);
}

void ip_ui::on_radio_noDHCP_clicked() {
    setAddressFieldsEnabled(true);
    ui->radio_noDHCP->setChecked(true);
}

void ip_ui::on_radio_yesDHCP_clicked() {
    setAddressFieldsEnabled(false);
    ui->radio_yesDHCP->setChecked(true);
}

void ip_ui::on_radio_yesPass_clicked() {
    setCredentialFieldsEnabled(true);
    ui->radio_yesPass->setChecked(true);
}

void ip_ui::on_radio_noPass_clicked() {
    setCredentialFieldsEnabled(false);
    ui->radio_noPass->setChecked(true);
}

void ip_ui::tell(const QString &text) {
    closeAfterMessage = false;
    message->show(text);
}

void ip_ui::on_pushButton_clicked() {
    // One press at a time: nothing new while a command runs or its outcome is shown.
    if (command->isRunning() || message->isShowing())
        return;

    // Nothing to send to: the main window always attaches a card first, but a
    // command to an all-zero MAC must never leave the machine.
    if (!device) {
        tell(tr("Selecione um item válido"));
        return;
    }

    upsdevice outgoing; // all 164 bytes zero

    if (ui->radio_noDHCP->isChecked()) {
        const QString ip = ui->lineEdit_ip->text();
        const QString mask = ui->lineEdit_mask->text();
        const QString gateway = ui->lineEdit_gateway->text();
        if (ip.isEmpty() || mask.isEmpty() || gateway.isEmpty()) {
            tell(tr("IP, máscara de rede e gateway não podem ficar em branco"));
            return;
        }
        if (!Ipv4Validator::isCompleteAddress(ip) || !Ipv4Validator::isCompleteAddress(mask) ||
            !Ipv4Validator::isCompleteAddress(gateway)) {
            tell(tr("Endereços IP inválidos, verifique os campos"));
            return;
        }
        // Every text that matches the pattern has a value (four decimal parts 0..255).
        const std::optional<std::uint32_t> ipValue = upsdevice::parseIpv4(ip);
        const std::optional<std::uint32_t> maskValue = upsdevice::parseIpv4(mask);
        const std::optional<std::uint32_t> gatewayValue = upsdevice::parseIpv4(gateway);
        if (!ipValue || !maskValue || !gatewayValue) {
            tell(tr("Endereços IP inválidos, verifique os campos"));
            return;
        }
        outgoing.setDhcpDisabled(true);
        outgoing.setIp(*ipValue);
        outgoing.setMask(*maskValue);
        outgoing.setGateway(*gatewayValue);
    }

    if (ui->radio_yesPass->isChecked()) {
        if (ui->lineEdit_user->text().isEmpty() || ui->lineEdit_passwd->text().isEmpty()) {
            tell(tr("Campos de autenticação não podem ficar em branco"));
            return;
        }
        if (ui->lineEdit_passwd->text() != ui->lineEdit_passwd2->text()) {
            tell(tr("As duas senhas nao sao iguais"));
            return;
        }
        outgoing.setPasswordProtected(true);
        outgoing.setUser(ui->lineEdit_user->text().toUtf8());       // first 12 bytes at most
        outgoing.setPassword(ui->lineEdit_passwd->text().toUtf8()); // first 12 bytes at most
    }

    loadingLabel(SEND_SPINNER_SECONDS);
    qDebug().nospace().noquote() << outgoing.ip() << " mask " << outgoing.mask() << " gtw "
                                 << outgoing.gateway();
    // Out of the interface the card was found on; the outcome comes to commandFinished().
    command->start(deviceInterface, device->mac(), CMD_SET_NETWORK, outgoing.record());
}

void ip_ui::commandFinished(const CommandResult &result) {
    // The spinner turns as long as the command runs, at least its 3 s.
    if (!spinnerTimer->isActive())
        hideSpinner();
    closeAfterMessage = true;
    message->showOutcome(result.done);
}

void ip_ui::resultClosed() {
    if (!closeAfterMessage)
        return; // a check's message: the dialog stays open with the input as it was
    closeAfterMessage = false;
    refreshPending = true;
    close();
}

void ip_ui::done(int result) {
    if (command->isRunning()) {
        // Closed while the card was being asked: its answer is no longer awaited, but
        // the settings may have reached it, so the main window searches again.
        command->abandon();
        refreshPending = true;
        hideSpinner();
    }
    QDialog::done(result);
}

void ip_ui::loadingLabel(int seconds) {
    if (spinnerMovie == nullptr)
        spinnerMovie = new QMovie(QStringLiteral(":/resources/spinner.gif"), QByteArray(), this);
    ui->label_8->setMovie(spinnerMovie);
    spinnerMovie->start();
    ui->label_8->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,0%)"));
    ui->label_8->show();
    // One timer, restarted: an earlier spinner's end does not cut this one short.
    spinnerTimer->start(qMax(0, seconds) * 1000);
}

void ip_ui::hideSpinner() {
    if (command->isRunning())
        return; // hidden when the command ends
    ui->label_8->hide();
    if (spinnerMovie != nullptr)
        spinnerMovie->stop();
}
