/*
 * Drives one card from three paths: reboot and factory reset go through the card window's
 * sendToCard() and come back to commandFinished(), while the firmware upload is handed to
 * FirmwareUpload and reports to uploadFinished(). An upload runs in a fixed order. The file is
 * chosen through fileNameProvider, the IP field is read by uploadAddress(), uploadAllowed() judges
 * the address against networks(), and only then does upload->start() run. busy() joins the card
 * window's own state with the upload and its message box, so no press starts a second action while
 * one is running.
 */
#include "maintenancewindow.h"

#include "cardcommand.h"
#include "ipv4validator.h"
#include "plainmessagebox.h"
#include "settingsrules.h"
#include "sitewarnings.h"
#include "ui_maintenancewindow.h"

#include <QFileDialog>
#include <QHostAddress>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegExpValidator>

MaintenanceWindow::MaintenanceWindow(CardLink &link, QWidget *parent)
    : CardWindow(link, ServiceMessage::Kind::Notice, Effect::LeavesCards, parent),
      ui(std::make_unique<Ui::MaintenanceWindow>()) {
    ui->setupUi(this);
    ui->ipEdit->setValidator(Ipv4Validator::createValidator(this));
    // Tests replace this default through setFileNameProvider(). An empty returned name means the
    // user cancelled, and onFirmwareClicked() then stops.
    fileNameProvider = [](QWidget *dialogParent, const QString &caption, const QString &filter) {
        return QFileDialog::getOpenFileName(dialogParent, caption, QString(), filter);
    };
    // This is only the default source. uploadAllowed() calls networks() at each upload, so a
    // change to this computer's networks after the window opens is still seen.
    networks = &HostNetworks::fromSystem;
    connect(ui->firmwareButton, &QPushButton::clicked, this, &MaintenanceWindow::onFirmwareClicked);
    connect(ui->unlockIpButton, &QToolButton::clicked, this, &MaintenanceWindow::onUnlockIpClicked);
    // Reboot and factory reset share runCommand() and differ only in the code they send.
    connect(ui->rebootButton, &QPushButton::clicked, this, [this] { runCommand(CMD_REBOOT); });
    connect(ui->factoryResetButton, &QPushButton::clicked, this,
            [this] { runCommand(CMD_FACTORY_RESET); });
    upload = new FirmwareUpload(this);
    connect(upload, &FirmwareUpload::progress, ui->uploadProgress, &QProgressBar::setValue);
    connect(upload, &FirmwareUpload::finished, this, &MaintenanceWindow::uploadFinished);
    uploadMessage = new ServiceMessage(ServiceMessage::Kind::Firmware, this);
}

MaintenanceWindow::~MaintenanceWindow() = default;

void MaintenanceWindow::setFileNameProvider(FileNameProvider provider) {
    fileNameProvider = std::move(provider);
}

void MaintenanceWindow::setNetworksSource(NetworksSource source) {
    networks = std::move(source);
}

void MaintenanceWindow::cardAttached(const CardRecord *card) {
    ui->uploadProgress->setValue(0);
    // Without a card the field shows the text of 0, which uploadAddress() refuses, so no upload
    // can dial it.
    ui->ipEdit->setText(card != nullptr ? card->ipText() : CardRecord::ipv4ToText(0));
}

void MaintenanceWindow::onUnlockIpClicked() {
    // The lock button toggles the field each press: a disabled field becomes enabled and an
    // enabled one disabled.
    ui->ipEdit->setEnabled(!ui->ipEdit->isEnabled());
}

bool MaintenanceWindow::busy() const {
    return CardWindow::busy() || upload->isRunning() || uploadMessage->isShowing();
}

// An empty record is sent because the command code alone tells the card what to do.
void MaintenanceWindow::runCommand(int code) {
    if (busy())
        return;
    // The record carries only the command code; the outcome comes to commandFinished().
    sendToCard(code, RecordBytes{});
}

void MaintenanceWindow::commandFinished(const CommandResult &result) {
    if (result.done)
        close(); // before the box, as a carried-out command does
    message().showOutcome(result);
}

std::optional<QHostAddress> MaintenanceWindow::uploadAddress() const {
    // The validator lets a beginning of an address stay in the field ("192.168."); such
    // a text must not reach the socket, which would take it for a host name to look up.
    const QString text = ui->ipEdit->text();
    // A partly typed text such as "192.168." fails here before it is parsed.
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
    // When the field holds no usable address, the site check is skipped and the upload receives an
    // empty host.
    const std::optional<QHostAddress> host = uploadAddress();
    if (host && !uploadAllowed(*host))
        return; // nothing sent
    // The image is checked before anything goes out; the outcome comes to uploadFinished().
    upload->start(fileName, host);
}

bool MaintenanceWindow::uploadAllowed(const QHostAddress &host) {
    // The address judged as the site check judges a card's, on the card's interface.
    FoundCard target;
    // A bare record carrying only the IP lets the site check judge a typed address as it would
    // judge a found card's.
    target.record = std::make_shared<CardRecord>();
    target.record->setIp(host.toIPv4Address());
    target.interfaceName = command().targetInterface();
    const bool loopback = (host.toIPv4Address() >> 24) == 127;
    QStringList said;
    // Only two kinds of warning count here. OutsideNetwork counts only when the interface is known
    // and the address is not loopback.
    for (const SiteWarning &warning : SiteWarnings::ofCard(target, {}, networks())) {
        // Without a card the interface is unknown: no network to be outside of.
        const bool judged = warning.kind == SiteWarning::ComputerAddress ||
                            (warning.kind == SiteWarning::OutsideNetwork &&
                             !target.interfaceName.isEmpty() && !loopback);
        if (judged)
            said << SiteWarnings::sentence(warning, *target.record);
    }
    // A loopback address is always refused. If no warning applied, a ComputerAddress sentence is
    // added so the box still gives a reason.
    if (loopback) {
        if (said.isEmpty()) {
            SiteWarning warning;
            warning.kind = SiteWarning::ComputerAddress;
            said << SiteWarnings::sentence(warning, *target.record);
        }
        showWarning(said.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                        tr("Este endereço leva a este computador: o firmware não é enviado."),
                    false);
        return false;
    }
    // With no warning said, the upload goes ahead without asking.
    if (said.isEmpty())
        return true;
    return showWarning(said.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                           tr("Enviar o firmware a este endereço assim mesmo?"),
                       true);
}

bool MaintenanceWindow::showWarning(const QString &text, bool question) {
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("uploadWarning"));
    box.setText(QStringLiteral("VARNEL SNMP Utility"));
    PlainMessageBox::setInformativeText(box, text);
    // An information box can only refuse, so it returns false whatever the user presses.
    if (!question) {
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return false;
    }
    QPushButton *yes = box.addButton(tr("Sim"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(tr("Não"), QMessageBox::NoRole);
    // Não is both the default and the escape button, so Enter or Esc refuses the upload.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    // Closing the box by its title bar falls to the escape button, Não, so it also returns false.
    return box.clickedButton() == yes;
}

void MaintenanceWindow::uploadFinished(FirmwareUpload::Outcome outcome) {
    switch (outcome) {
    case FirmwareUpload::Outcome::Done:
        uploadMessage->show(tr("Firmware atualizado com sucesso"));
        break;
    // These two outcomes show no box, so they leave uploadMessage free and busy() turns false at
    // once.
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
    case FirmwareUpload::Outcome::NoAnswer:
        uploadMessage->show(tr("A placa não confirmou o recebimento do firmware"));
        break;
    case FirmwareUpload::Outcome::TooSlow:
        uploadMessage->show(tr("A atualização do firmware excedeu o tempo limite"));
        break;
    }
}

void MaintenanceWindow::closing() {
    // Per the switch above, a cancelled upload later reports Cancelled to uploadFinished(), which
    // shows nothing.
    upload->cancel();
}
