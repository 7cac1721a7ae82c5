#include "secretwindow.h"

#include "cardcommand.h"
#include "ipv4validator.h"
#include "servicemessage.h"
#include "ui_secretwindow.h"
#include "upslink.h"

#include <QDebug>
#include <QFileDialog>
#include <QHostAddress>
#include <QProgressBar>
#include <QRegExpValidator>

static void initResources() {
    // The images live in a static library: register them before the form needs them.
    Q_INIT_RESOURCE(resources);
}

SecretWindow::SecretWindow(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::SecretWindow>()) {
    initResources();
    ui->setupUi(this);
    ui->lineEdit_ip->setValidator(Ipv4Validator::createValidator(this));
    fileNameProvider = [](QWidget *dialogParent, const QString &caption, const QString &filter) {
        return QFileDialog::getOpenFileName(dialogParent, caption, QString(), filter);
    };
    command = new CardCommand(this);
    connect(command, &CardCommand::finished, this, &SecretWindow::commandFinished);
    upload = new FirmwareUpload(this);
    connect(upload, &FirmwareUpload::progress, ui->progressBar, &QProgressBar::setValue);
    connect(upload, &FirmwareUpload::finished, this, &SecretWindow::uploadFinished);
    commandMessage = new ServiceMessage(ServiceMessage::Kind::Notice, this);
    uploadMessage = new ServiceMessage(ServiceMessage::Kind::Firmware, this);
}

SecretWindow::~SecretWindow() = default;

void SecretWindow::setFileNameProvider(FileNameProvider provider) {
    fileNameProvider = std::move(provider);
}

void SecretWindow::setDevice(const upsdevice *card) {
    setDevice(card, upslink::instance()->interfaceName());
}

void SecretWindow::setDevice(const upsdevice *card, const QString &interfaceName) {
    ui->progressBar->setValue(0);
    if (card == nullptr) {
        device.reset();
        deviceInterface.clear();
        ui->lineEdit_ip->setText(upsdevice::ipv4ToText(0));
        return;
    }
    device = *card;
    deviceInterface = interfaceName;
    ui->lineEdit_ip->setText(device->ipText());
}

void SecretWindow::on_toolButton_clicked() {
    ui->lineEdit_ip->setEnabled(!ui->lineEdit_ip->isEnabled());
}

void SecretWindow::on_pushButton_reboot_clicked() {
    runCommand(CMD_REBOOT);
}

void SecretWindow::on_pushButton_facreset_clicked() {
    runCommand(CMD_FACTORY_RESET);
}

bool SecretWindow::busy() const {
    return command->isRunning() || upload->isRunning() || commandMessage->isShowing() ||
           uploadMessage->isShowing();
}

void SecretWindow::runCommand(int code) {
    if (busy())
        return;
    if (!device) {
        // Nothing to send to: without a card there is no destination address.
        commandMessage->showNoCard();
        return;
    }
    // The record carries only the command code; the outcome comes to commandFinished().
    command->start(deviceInterface, device->mac(), code, DeviceRecord{});
}

void SecretWindow::commandFinished(const CommandResult &result) {
    if (result.done)
        close(); // before the box, as a carried-out command does
    commandMessage->showOutcome(result.done);
}

std::optional<QHostAddress> SecretWindow::uploadAddress() const {
    // The validator lets a beginning of an address stay in the field ("192.168."); such
    // a text must not reach the socket, which would take it for a host name to look up.
    const QString text = ui->lineEdit_ip->text();
    if (!Ipv4Validator::isCompleteAddress(text))
        return std::nullopt;
    const std::optional<std::uint32_t> value = upsdevice::parseIpv4(text);
    // 0.0.0.0 (a window opened without a card) would reach this computer, not a card.
    if (!value || *value == 0)
        return std::nullopt;
    return QHostAddress(quint32(*value));
}

void SecretWindow::on_pushButtonfirmware_clicked() {
    if (busy())
        return;
    const QString fileName =
        fileNameProvider(this, tr("Abrir Arquivo"), tr("Arquivo de Firmware (*.bin)"));
    qDebug() << "arquivo>>>" << fileName;
    if (fileName.isEmpty())
        return;
    ui->pushButton_reboot->setEnabled(false);
    ui->pushButton_facreset->setEnabled(false);
    // The image is checked before anything goes out; the outcome comes to uploadFinished().
    upload->start(fileName, uploadAddress());
}

void SecretWindow::uploadFinished(FirmwareUpload::Outcome outcome) {
    switch (outcome) {
    case FirmwareUpload::Outcome::Done:
        uploadMessage->show(tr("Firmware atualizado com sucesso"));
        break;
    case FirmwareUpload::Outcome::CannotOpen: // only a diagnostic line
    case FirmwareUpload::Outcome::Cancelled:  // the window was closed
        break;
    case FirmwareUpload::Outcome::InvalidHeader:
    case FirmwareUpload::Outcome::FileUnreadable:
        uploadMessage->show(tr("Arquivo de firmware invalido"));
        break;
    case FirmwareUpload::Outcome::InvalidHash:
    case FirmwareUpload::Outcome::FileChanged:
        uploadMessage->show(tr("Arquivo de firmware invalido hash"));
        break;
    case FirmwareUpload::Outcome::NoConnection:
        uploadMessage->show(tr("Impossível se conectar ao dispositivo, verifique o endereço"));
        break;
    case FirmwareUpload::Outcome::CardError:
        uploadMessage->show(tr("Erro interno ao atualizar firmware"));
        break;
    case FirmwareUpload::Outcome::ConnectionLost:
        uploadMessage->show(tr("Conexão perdida durante a atualização do firmware"));
        break;
    }
}

void SecretWindow::done(int result) {
    command->abandon();
    upload->cancel();
    QDialog::done(result);
}
