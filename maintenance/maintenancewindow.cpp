#include "maintenancewindow.h"

#include "cardcommand.h"
#include "ipv4validator.h"
#include "servicemessage.h"
#include "settingsrules.h"
#include "ui_maintenancewindow.h"

#include <QFileDialog>
#include <QHostAddress>
#include <QProgressBar>
#include <QRegExpValidator>

static void initResources() {
    // The images live in a static library: register them before the form needs them.
    Q_INIT_RESOURCE(resources);
}

MaintenanceWindow::MaintenanceWindow(CardLink &link, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::MaintenanceWindow>()) {
    initResources();
    ui->setupUi(this);
    ui->ipEdit->setValidator(Ipv4Validator::createValidator(this));
    fileNameProvider = [](QWidget *dialogParent, const QString &caption, const QString &filter) {
        return QFileDialog::getOpenFileName(dialogParent, caption, QString(), filter);
    };
    connect(ui->firmwareButton, &QPushButton::clicked, this, &MaintenanceWindow::onFirmwareClicked);
    connect(ui->unlockIpButton, &QToolButton::clicked, this, &MaintenanceWindow::onUnlockIpClicked);
    connect(ui->rebootButton, &QPushButton::clicked, this, [this] { runCommand(CMD_REBOOT); });
    connect(ui->factoryResetButton, &QPushButton::clicked, this,
            [this] { runCommand(CMD_FACTORY_RESET); });
    command = new CardCommand(link, this);
    connect(command, &CardCommand::finished, this, &MaintenanceWindow::commandFinished);
    upload = new FirmwareUpload(this);
    connect(upload, &FirmwareUpload::progress, ui->uploadProgress, &QProgressBar::setValue);
    connect(upload, &FirmwareUpload::finished, this, &MaintenanceWindow::uploadFinished);
    commandMessage = new ServiceMessage(ServiceMessage::Kind::Notice, this);
    uploadMessage = new ServiceMessage(ServiceMessage::Kind::Firmware, this);
}

MaintenanceWindow::~MaintenanceWindow() = default;

void MaintenanceWindow::setFileNameProvider(FileNameProvider provider) {
    fileNameProvider = std::move(provider);
}

void MaintenanceWindow::setCard(const CardRecord *card, const QString &interfaceName) {
    ui->uploadProgress->setValue(0);
    command->setTarget(card, interfaceName);
    ui->ipEdit->setText(card != nullptr ? card->ipText() : CardRecord::ipv4ToText(0));
}

const CardRecord *MaintenanceWindow::attachedCard() const {
    return command->target();
}

void MaintenanceWindow::onUnlockIpClicked() {
    ui->ipEdit->setEnabled(!ui->ipEdit->isEnabled());
}

bool MaintenanceWindow::busy() const {
    return command->isRunning() || upload->isRunning() || commandMessage->isShowing() ||
           uploadMessage->isShowing();
}

void MaintenanceWindow::runCommand(int code) {
    if (busy())
        return;
    if (command->target() == nullptr) {
        // Nothing to send to: without a card there is no destination address.
        commandMessage->showNoCard();
        return;
    }
    // The record carries only the command code; the outcome comes to commandFinished().
    command->send(code, RecordBytes{});
}

void MaintenanceWindow::commandFinished(const CommandResult &result) {
    if (result.done)
        close(); // before the box, as a carried-out command does
    commandMessage->showOutcome(result);
}

std::optional<QHostAddress> MaintenanceWindow::uploadAddress() const {
    // The validator lets a beginning of an address stay in the field ("192.168."); such
    // a text must not reach the socket, which would take it for a host name to look up.
    const QString text = ui->ipEdit->text();
    if (!SettingsRules::isAddress(text))
        return std::nullopt;
    const std::optional<std::uint32_t> value = CardRecord::parseIpv4(text);
    // 0.0.0.0 (a window opened without a card) would reach this computer, not a card.
    if (!value || *value == 0)
        return std::nullopt;
    return QHostAddress(quint32(*value));
}

void MaintenanceWindow::onFirmwareClicked() {
    if (busy())
        return;
    const QString fileName =
        fileNameProvider(this, tr("Abrir Arquivo"), tr("Arquivo de Firmware (*.bin)"));
    if (fileName.isEmpty())
        return;
    ui->rebootButton->setEnabled(false);
    ui->factoryResetButton->setEnabled(false);
    // The image is checked before anything goes out; the outcome comes to uploadFinished().
    upload->start(fileName, uploadAddress());
}

void MaintenanceWindow::uploadFinished(FirmwareUpload::Outcome outcome) {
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

void MaintenanceWindow::done(int result) {
    command->abandon();
    upload->cancel();
    QDialog::done(result);
}
