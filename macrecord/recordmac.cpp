#include "recordmac.h"

#include "serialmac.h"
#include "ui_recordmac.h"
#include "upslink.h"

#include <QDebug>
#include <QMessageBox>

namespace {

// Style sheets of the "AVISO" box.
QString boxStyle(const char *colour, int blanks)
{
    return QStringLiteral("color: %1;").arg(QLatin1String(colour)) + QString(blanks, QLatin1Char(' ')) +
           QStringLiteral("font: 18pt \"MS Shell Dlg 2\";");
}

const QString INVALID_ENTRY_STYLE = boxStyle("rgb(255, 0, 0)", 26);
const QString SUCCESS_STYLE = boxStyle("rgb(0, 128, 0)", 27);
const QString FAILURE_STYLE = boxStyle("rgb(255, 0, 0)", 27);

} // namespace

static void initResources()
{
    // The images live in a static library: register them before the form needs them.
    Q_INIT_RESOURCE(resources);
}

RecordMac::RecordMac(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::RecordMac>())
{
    initResources();
    ui->setupUi(this);
    refreshPending = false;
}

RecordMac::~RecordMac() = default;

void RecordMac::setDevice(const upsdevice *card)
{
    setDevice(card, upslink::instance()->interfaceName());
}

void RecordMac::setDevice(const upsdevice *card, const QString &interfaceName)
{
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

void RecordMac::on_lineEdit_ip_textChanged(const QString &text)
{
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

void RecordMac::on_pushButton_ok_clicked()
{
    QMessageBox box;
    box.setText(tr("AVISO"));
    box.setStandardButtons(QMessageBox::Ok);

    const std::optional<int> value = SerialMac::entryValue(ui->lineEdit_ip->text().right(6));
    if (!value) {
        box.setInformativeText(tr("Número de série inválido"));
        box.setStyleSheet(INVALID_ENTRY_STYLE);
        box.exec();
        return;
    }
    if (!device) {
        // Nothing to send to: without a card there is no destination address.
        box.setInformativeText(tr("Selecione um item válido"));
        box.setStyleSheet(FAILURE_STYLE);
        box.exec();
        return;
    }

    DeviceRecord record = SerialMac::writeRecord(*value);
    const MacAddress newMac = SerialMac::derive(*value);
    qDebug() << "aceito...";
    qDebug() << "Serial  " << SerialMac::serialText(*value);
    qDebug() << "int " << *value;
    qDebug() << "MAC " << newMac[0] << newMac[1] << newMac[2] << newMac[3] << newMac[4] << newMac[5];

    upslink *link = upslink::instance();
    link->armWatchdog();
    qDebug().noquote() << "send command to " << device->macText();
    if (link->sendCommandOn(deviceInterface, device->mac(), CMD_WRITE_IDENTITY, record)) {
        box.setInformativeText(
            tr("Configurações executadas com sucesso,aguarde alguns segundos para convergência de rede..."));
        box.setStyleSheet(SUCCESS_STYLE);
        refreshPending = true;
        // The card answers at its new address from now on.
        device->setMac(newMac);
        close();
        box.exec();
    } else {
        box.setInformativeText(tr("As configurações não puderam ser replicadas,Verifique novamente os "
                                  "parâmetros e se seu dispositivo está ligado corretamente."));
        box.setStyleSheet(FAILURE_STYLE);
        refreshPending = false;
        box.exec();
    }
}

void RecordMac::on_pushButton_cancel_clicked()
{
    close();
}
