#include "recordmac.h"

#include "cardcommand.h"
#include "serialmac.h"
#include "servicemessage.h"
#include "ui_recordmac.h"
#include "upslink.h"

#include <QDebug>

static void initResources() {
    // The images live in a static library: register them before the form needs them.
    Q_INIT_RESOURCE(resources);
}

RecordMac::RecordMac(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::RecordMac>()) {
    initResources();
    ui->setupUi(this);
    command = new CardCommand(this);
    connect(command, &CardCommand::finished, this, &RecordMac::writeFinished);
    message = new ServiceMessage(ServiceMessage::Kind::Notice, this);
    refreshPending = false;
}

RecordMac::~RecordMac() = default;

void RecordMac::setDevice(const upsdevice *card) {
    setDevice(card, upslink::instance()->interfaceName());
}

void RecordMac::setDevice(const upsdevice *card, const QString &interfaceName) {
    if (card == nullptr) {
        device.reset();
        deviceInterface.clear();
        return;
    }
    device = *card;
    deviceInterface = interfaceName;
    ui->label_3->setText(tr("OLD MAC:  ") + device->macText());
    // Emptying a filled entry runs the text-change rule, which replaces the old MAC.
    ui->lineEdit_ip->setText(QString());
    ui->lineEdit_ip->setFocus();
}

void RecordMac::on_lineEdit_ip_textChanged(const QString &text) {
    const std::optional<int> value = SerialMac::entryValue(text);
    if (value) {
        ui->pushButton_ok->setEnabled(true);
        ui->label_3->setStyleSheet(QStringLiteral("color: green"));
        ui->pushButton_status->setStyleSheet(QStringLiteral("background-color: rgb(0, 255, 0);"));
        ui->label_3->setText(tr("MAC: ") + upsdevice::macToText(SerialMac::derive(*value)));
    } else {
        ui->label_3->setText(tr("Número de série inválido"));
        ui->label_3->setStyleSheet(QStringLiteral("color: red"));
        ui->pushButton_status->setStyleSheet(QStringLiteral("background-color: rgb(255, 0, 0);"));
        ui->pushButton_ok->setEnabled(false);
    }
}

void RecordMac::on_pushButton_ok_clicked() {
    // One write at a time: a press while one runs, or while its outcome is shown,
    // starts nothing.
    if (command->isRunning() || message->isShowing())
        return;

    const std::optional<int> value = SerialMac::entryValue(ui->lineEdit_ip->text().right(6));
    if (!value) {
        message->show(tr("Número de série inválido"), ServiceMessage::Tone::RejectedEntry);
        return;
    }
    if (!device) {
        // Nothing to send to: without a card there is no destination address.
        message->showNoCard();
        return;
    }

    const DeviceRecord record = SerialMac::writeRecord(*value);
    const MacAddress newMac = SerialMac::derive(*value);
    qDebug() << "aceito...";
    qDebug() << "Serial  " << SerialMac::serialText(*value);
    qDebug() << "int " << *value;
    qDebug() << "MAC " << newMac[0] << newMac[1] << newMac[2] << newMac[3] << newMac[4]
             << newMac[5];

    writtenMac = newMac;
    // The outcome comes to writeFinished().
    command->start(deviceInterface, device->mac(), CMD_WRITE_IDENTITY, record);
}

void RecordMac::writeFinished(const CommandResult &result) {
    refreshPending = result.done;
    if (result.done) {
        // The card answers at its new address from now on.
        if (device)
            device->setMac(writtenMac);
        close();
    }
    message->showOutcome(result.done);
}

void RecordMac::done(int result) {
    if (command->isRunning()) {
        command->abandon();
        refreshPending = true;
    }
    QDialog::done(result);
}

void RecordMac::on_pushButton_cancel_clicked() {
    close();
}
