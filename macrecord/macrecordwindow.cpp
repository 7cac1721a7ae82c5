#include "macrecordwindow.h"

#include "cardcommand.h"
#include "serialmac.h"
#include "servicemessage.h"
#include "ui_macrecordwindow.h"

static void initResources() {
    // The images live in a static library: register them before the form needs them.
    Q_INIT_RESOURCE(resources);
}

MacRecordWindow::MacRecordWindow(CardLink &link, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::MacRecordWindow>()) {
    initResources();
    ui->setupUi(this);
    connect(ui->okButton, &QPushButton::clicked, this, &MacRecordWindow::onOkClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->serialEdit, &QLineEdit::textChanged, this, &MacRecordWindow::onSerialChanged);
    command = new CardCommand(link, this);
    connect(command, &CardCommand::finished, this, &MacRecordWindow::writeFinished);
    message = new ServiceMessage(ServiceMessage::Kind::Notice, this);
    refreshPending = false;
}

MacRecordWindow::~MacRecordWindow() = default;

const CardRecord *MacRecordWindow::attachedCard() const {
    return command->target();
}

void MacRecordWindow::setCard(const CardRecord *card, const QString &interfaceName) {
    if (card == nullptr) {
        command->setTarget(nullptr, QString());
        return;
    }
    command->setTarget(card, interfaceName);
    ui->macLabel->setText(tr("OLD MAC:  ") + card->macText());
    // Emptying a filled entry runs the text-change rule, which replaces the old MAC.
    ui->serialEdit->setText(QString());
    ui->serialEdit->setFocus();
}

void MacRecordWindow::onSerialChanged(const QString &text) {
    const std::optional<int> value = SerialMac::entryValue(text);
    if (value) {
        ui->okButton->setEnabled(true);
        ui->macLabel->setStyleSheet(QStringLiteral("color: green"));
        ui->statusLight->setStyleSheet(QStringLiteral("background-color: rgb(0, 255, 0);"));
        ui->macLabel->setText(tr("MAC: ") + CardRecord::macToText(SerialMac::derive(*value)));
    } else {
        ui->macLabel->setText(tr("Número de série inválido"));
        ui->macLabel->setStyleSheet(QStringLiteral("color: red"));
        ui->statusLight->setStyleSheet(QStringLiteral("background-color: rgb(255, 0, 0);"));
        ui->okButton->setEnabled(false);
    }
}

void MacRecordWindow::onOkClicked() {
    // One write at a time: a press while one runs, or while its outcome is shown,
    // starts nothing.
    if (command->isRunning() || message->isShowing())
        return;

    const std::optional<int> value = SerialMac::entryValue(ui->serialEdit->text().right(6));
    if (!value) {
        message->show(tr("Número de série inválido"), ServiceMessage::Tone::RejectedEntry);
        return;
    }
    if (command->target() == nullptr) {
        // Nothing to send to: without a card there is no destination address.
        message->showNoCard();
        return;
    }

    const RecordBytes record = SerialMac::writeRecord(*value);
    const MacAddress newMac = SerialMac::derive(*value);
    writtenMac = newMac;
    // The outcome comes to writeFinished().
    command->send(CMD_WRITE_IDENTITY, record);
}

void MacRecordWindow::writeFinished(const CommandResult &result) {
    refreshPending = result.done;
    if (result.done) {
        // The card answers at its new address from now on.
        command->setTargetMac(writtenMac);
        close();
    }
    message->showOutcome(result);
}

void MacRecordWindow::done(int result) {
    if (command->isRunning()) {
        command->abandon();
        refreshPending = true;
    }
    QDialog::done(result);
}
