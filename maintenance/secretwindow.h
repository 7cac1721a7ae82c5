#pragma once
// The maintenance window: reboot and factory reset of one card over the card link, and
// the firmware upload over TCP to the address in its IP field.

#include "upsdevice.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class FirmwareImage;
class QHostAddress;
class QTcpSocket;

namespace Ui {
class SecretWindow;
}

class SecretWindow : public QDialog {
    Q_OBJECT

public:
    // The cards' firmware service listens on this TCP port.
    static constexpr quint16 FIRMWARE_PORT = 5270;
    // The longest wait for the connection and for each answer.
    static constexpr int WAIT_MS = 3000;

    explicit SecretWindow(QWidget *parent = nullptr);
    ~SecretWindow() override;

    // Attaches a copy of the card's record, or none with nullptr; shows its IP address
    // (0.0.0.0 without a card) and resets the progress bar. The IP field keeps its
    // enabled state.
    void setDevice(const upsdevice *device);
    // The same, with the interface the card answered on (commands go out of it); the
    // one-argument form takes the interface the link names now.
    void setDevice(const upsdevice *device, const QString &interfaceName);
    // The attached copy, or nullptr when no card is attached.
    const upsdevice *attachedDevice() const { return device ? &*device : nullptr; }

    // Asks the user for the firmware file: given the parent, caption and name filter,
    // returns the chosen name or an empty text when cancelled. The default shows the
    // toolkit's open-file dialog.
    using FileNameProvider =
        std::function<QString(QWidget *parent, const QString &caption, const QString &filter)>;
    void setFileNameProvider(FileNameProvider provider);

private slots:
    void on_pushButtonfirmware_clicked();
    void on_toolButton_clicked();
    void on_pushButton_reboot_clicked();
    void on_pushButton_facreset_clicked();

private:
    // How an upload ended.
    enum class UploadOutcome {
        Done,           // every piece sent and answered, none refused
        CardError,      // the card answered a piece with 1
        ConnectionLost, // a write failed or the connection ended before the image was through
        FileUnreadable, // the file could not be read to the size it had when checked
        FileChanged,    // the bytes sent are not the bytes that were checked
    };

    void runCommand(int code);
    // Sends the checked image piece by piece over the connected socket, one answer
    // byte per piece, moving the progress bar.
    UploadOutcome sendImage(FirmwareImage &image, QTcpSocket &socket);
    // The address of the IP field when it is a whole address other than 0.0.0.0.
    std::optional<QHostAddress> uploadAddress() const;
    void showUploadMessage(const QString &text);

    std::unique_ptr<Ui::SecretWindow> ui;
    std::optional<upsdevice> device; // own copy of the attached card's record
    QString deviceInterface;         // the link's interface when the card was attached
    FileNameProvider fileNameProvider;
};
