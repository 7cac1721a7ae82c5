#include "secretwindow.h"

#include "firmwareimage.h"
#include "ipv4validator.h"
#include "ui_secretwindow.h"
#include "upslink.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegExpValidator>
#include <QTcpSocket>

namespace {

// Style sheets of the "AVISO" box: green for a command carried out, red otherwise.
QString boxStyle(const char *colour)
{
    return QStringLiteral("color: %1;").arg(QLatin1String(colour)) + QString(27, QLatin1Char(' ')) +
           QStringLiteral("font: 18pt \"MS Shell Dlg 2\";");
}

const QString SUCCESS_STYLE = boxStyle("rgb(0, 128, 0)");
const QString FAILURE_STYLE = boxStyle("rgb(255, 0, 0)");

constexpr char CARD_ERROR_ANSWER = 1;
// The progress bar is painted at most this often during a transfer.
constexpr qint64 PAINT_INTERVAL_MS = 40;

// Everything the card has sent so far.
void readAnswers(QTcpSocket &socket, QByteArray &answers)
{
    char chunk[64];
    qint64 n = 0;
    do {
        n = socket.read(chunk, sizeof chunk);
        if (n > 0)
            answers.append(chunk, int(n));
    } while (n == qint64(sizeof chunk));
}

} // namespace

static void initResources()
{
    // The images live in a static library: register them before the form needs them.
    Q_INIT_RESOURCE(resources);
}

SecretWindow::SecretWindow(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::SecretWindow>())
{
    initResources();
    ui->setupUi(this);
    ui->lineEdit_ip->setValidator(Ipv4Validator::createValidator(this));
    fileNameProvider = [](QWidget *dialogParent, const QString &caption, const QString &filter) {
        return QFileDialog::getOpenFileName(dialogParent, caption, QString(), filter);
    };
}

SecretWindow::~SecretWindow() = default;

void SecretWindow::setFileNameProvider(FileNameProvider provider)
{
    fileNameProvider = std::move(provider);
}

void SecretWindow::setDevice(const upsdevice *card)
{
    setDevice(card, upslink::instance()->interfaceName());
}

void SecretWindow::setDevice(const upsdevice *card, const QString &interfaceName)
{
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

void SecretWindow::on_toolButton_clicked()
{
    ui->lineEdit_ip->setEnabled(!ui->lineEdit_ip->isEnabled());
}

void SecretWindow::on_pushButton_reboot_clicked()
{
    runCommand(CMD_REBOOT);
}

void SecretWindow::on_pushButton_facreset_clicked()
{
    runCommand(CMD_FACTORY_RESET);
}

void SecretWindow::runCommand(int code)
{
    QMessageBox box;
    box.setText(tr("AVISO"));
    box.setStandardButtons(QMessageBox::Ok);

    if (!device) {
        // Nothing to send to: without a card there is no destination address.
        box.setInformativeText(tr("Selecione um item válido"));
        box.setStyleSheet(FAILURE_STYLE);
        box.exec();
        return;
    }

    DeviceRecord record{};
    upslink *link = upslink::instance();
    link->armWatchdog();
    qDebug().noquote() << "send command to " << device->macText() << " code " << code;
    if (link->sendCommandOn(deviceInterface, device->mac(), code, record)) {
        box.setInformativeText(
            tr("Configurações executadas com sucesso,aguarde alguns segundos para convergência de rede..."));
        box.setStyleSheet(SUCCESS_STYLE);
        close();
        box.exec();
    } else {
        box.setInformativeText(tr("As configurações não puderam ser replicadas,Verifique novamente os "
                                  "parâmetros e se seu dispositivo está ligado corretamente."));
        box.setStyleSheet(FAILURE_STYLE);
        box.exec();
    }
}

std::optional<QHostAddress> SecretWindow::uploadAddress() const
{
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

void SecretWindow::showUploadMessage(const QString &text)
{
    QMessageBox box;
    box.setText(tr("VARNEL SNMP Utility"));
    box.setStandardButtons(QMessageBox::Ok);
    box.setInformativeText(text);
    box.exec();
}

void SecretWindow::on_pushButtonfirmware_clicked()
{
    const QString fileName = fileNameProvider(this, tr("Abrir Arquivo"), tr("Arquivo de Firmware (*.bin)"));
    qDebug() << "arquivo>>>" << fileName;
    if (fileName.isEmpty())
        return;
    ui->pushButton_reboot->setEnabled(false);
    ui->pushButton_facreset->setEnabled(false);

    FirmwareImage image(fileName);
    const FirmwareImage::Status status = image.check();
    if (status == FirmwareImage::Status::Valid || status == FirmwareImage::Status::InvalidHash)
        qDebug() << "hash lido " << image.storedHash() << " calculado" << image.computedHash();
    switch (status) {
    case FirmwareImage::Status::Valid:
        break;
    case FirmwareImage::Status::CannotOpen:
        qDebug() << "erro ao abrir o arquivo";
        return;
    case FirmwareImage::Status::InvalidHeader:
    case FirmwareImage::Status::ReadError:
        showUploadMessage(tr("Arquivo de firmware invalido"));
        return;
    case FirmwareImage::Status::InvalidHash:
        showUploadMessage(tr("Arquivo de firmware invalido hash"));
        return;
    }

    QTcpSocket socket;
    const std::optional<QHostAddress> host = uploadAddress();
    // Unbuffered: each piece goes to the system as it is written, and the answers are
    // read as they come (see sendImage()).
    if (host)
        socket.connectToHost(*host, FIRMWARE_PORT, QIODevice::ReadWrite | QIODevice::Unbuffered);
    const bool connected = host && socket.waitForConnected(WAIT_MS);
    qDebug() << "state sock" << socket.state();
    if (!connected) {
        qDebug() << "not connected!";
        image.close();
        socket.abort();
        showUploadMessage(tr("Impossível se conectar ao dispositivo, verifique o endereço"));
        return;
    }
    qDebug() << "connected!";

    const UploadOutcome outcome = sendImage(image, socket);
    image.close();
    socket.disconnectFromHost();
    socket.abort();

    switch (outcome) {
    case UploadOutcome::Done:
        showUploadMessage(tr("Firmware atualizado com sucesso"));
        break;
    case UploadOutcome::CardError:
        showUploadMessage(tr("Erro interno ao atualizar firmware"));
        break;
    case UploadOutcome::ConnectionLost:
        showUploadMessage(tr("Conexão perdida durante a atualização do firmware"));
        break;
    case UploadOutcome::FileUnreadable:
        showUploadMessage(tr("Arquivo de firmware invalido"));
        break;
    case UploadOutcome::FileChanged:
        showUploadMessage(tr("Arquivo de firmware invalido hash"));
        break;
    }
}

SecretWindow::UploadOutcome SecretWindow::sendImage(FirmwareImage &image, QTcpSocket &socket)
{
    const quint64 size = quint64(image.size());
    qDebug() << "filesize " << size;
    quint64 total = 0;
    char buffer[FirmwareImage::PIECE_SIZE];
    QByteArray answers; // answer bytes that no piece has taken yet
    // The lines of every piece are formatted only when someone reads them.
    const bool pieceLines = QLoggingCategory::defaultCategory()->isDebugEnabled();
    // The first sign of a lost connection: later calls overwrite the socket's error.
    QString lostBecause;
    const auto lost = [&socket, &lostBecause] {
        if (lostBecause.isEmpty())
            lostBecause = socket.errorString();
        qDebug() << "connection lost:" << lostBecause;
        return UploadOutcome::ConnectionLost;
    };
    const auto noteLoss = [&socket, &lostBecause] {
        if (lostBecause.isEmpty() && socket.state() != QAbstractSocket::ConnectedState)
            lostBecause = socket.errorString();
    };

    // The event loop does not run during the transfer, so the window paints itself: all
    // of it once now (the file dialog has just closed over it), then the bar. The bar
    // would repaint itself at every new value, which on a fast card costs more than a
    // piece; it is painted at most every PAINT_INTERVAL_MS instead, and at the end.
    repaint();
    QProgressBar *bar = ui->progressBar;
    bar->setUpdatesEnabled(false);
    QElapsedTimer paintClock;
    paintClock.start();
    const auto paintBar = [bar, &paintClock] {
        bar->setUpdatesEnabled(true);
        bar->repaint();
        bar->setUpdatesEnabled(false);
        paintClock.restart();
    };
    // Whatever way the transfer ends, the bar shows its last value and paints as usual.
    const auto finish = [bar, &paintBar](UploadOutcome outcome) {
        paintBar();
        bar->setUpdatesEnabled(true);
        return outcome;
    };

    while (!image.atEnd()) {
        const qint64 count = image.readPiece(buffer);
        if (pieceLines)
            qDebug() << "read file " << count << " bytes";
        if (count < 0)
            return finish(UploadOutcome::FileUnreadable);
        noteLoss();
        const qint64 written =
            socket.state() == QAbstractSocket::ConnectedState ? socket.write(buffer, count) : -1;
        if (pieceLines)
            qDebug() << "send to socket " << written;
        if (written != count)
            return finish(lost());
        total += quint64(written);

        // Only data that comes after this piece ends the wait; every byte that came is
        // kept, and each piece takes one.
        if (socket.waitForReadyRead(WAIT_MS))
            readAnswers(socket, answers);
        noteLoss();
        if (!answers.isEmpty()) {
            // An answer that came in before the connection ended still counts.
            const char answer = answers.at(0);
            answers.remove(0, 1);
            if (pieceLines)
                qDebug() << "buf 0 " << int(answer);
            if (answer == CARD_ERROR_ANSWER)
                return finish(UploadOutcome::CardError);
        } else if (socket.state() != QAbstractSocket::ConnectedState) {
            return finish(lost()); // the card is gone without answering this piece
        } else if (pieceLines) {
            qDebug() << "no answer";
        }

        const quint64 progress = total * 100 / size;
        if (pieceLines)
            qDebug() << "progress " << progress;
        bar->setValue(int(progress));
        if (paintClock.elapsed() >= PAINT_INTERVAL_MS)
            paintBar();
    }

    // The last bytes must have left before the connection is closed, and answers still
    // unread would turn the orderly close into a reset.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(WAIT_MS)) {
    }
    if (socket.bytesToWrite() > 0)
        return finish(lost());
    readAnswers(socket, answers);
    if (!image.handedOutAsChecked())
        return finish(UploadOutcome::FileChanged);
    return finish(UploadOutcome::Done);
}
