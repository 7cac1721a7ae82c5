#pragma once
// The MAC recording window: the operator types five hexadecimal digits (the card's
// serial number); the window shows the MAC address they yield and writes the serial
// text and that address to the attached card.

#include "upsdevice.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class CardCommand;
class ServiceMessage;
struct CommandResult;

namespace Ui {
class RecordMac;
}

class RecordMac : public QDialog {
    Q_OBJECT

public:
    explicit RecordMac(QWidget *parent = nullptr);
    ~RecordMac() override;

    // Attaches a copy of the card's record, shows its MAC address and empties the
    // entry; with nullptr no card is attached and the form stays as it is.
    void setDevice(const upsdevice *device);
    // The same, with the interface the card answered on (commands go out of it); the
    // one-argument form takes the interface the link names now.
    void setDevice(const upsdevice *device, const QString &interfaceName);
    // The attached copy, or nullptr when no card is attached.
    const upsdevice *attachedDevice() const { return device ? &*device : nullptr; }

    // Set after a successful write, reset after a failed one; read and cleared by the
    // main window when the window finishes.
    void setRefreshPending() { refreshPending = true; }
    void clearRefreshPending() { refreshPending = false; }
    bool isRefreshPending() const { return refreshPending; }

    // Closing the window while a write runs forgets its outcome (no box comes later);
    // the card may have taken its new address, so the window asks for a new search.
    void done(int result) override;

private slots:
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();
    void on_lineEdit_ip_textChanged(const QString &text);

private:
    void writeFinished(const CommandResult &result);

    std::unique_ptr<Ui::RecordMac> ui;
    std::optional<upsdevice> device; // own copy of the attached card's record
    QString deviceInterface;         // the link's interface when the card was attached
    bool refreshPending = false;
    CardCommand *command = nullptr;    // owned by the window
    ServiceMessage *message = nullptr; // owned by the window
    MacAddress writtenMac{};           // the address the write under way gives the card
};
