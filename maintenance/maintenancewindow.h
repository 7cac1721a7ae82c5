#pragma once
// The maintenance window: reboot and factory reset of one card over the card link, and
// the firmware upload over TCP to the address in its IP field. The address comes from a
// card (or is typed): a loopback address is never dialled, and one of this computer or
// outside the networks of the card's interface gets the image only once the user has
// answered Sim to the site warning's words.

#include "cardwindow.h"
#include "firmwareupload.h"
#include "hostnetworks.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CardLink;
class QHostAddress;
struct CommandResult;

namespace Ui {
class MaintenanceWindow;
}

class MaintenanceWindow : public CardWindow {
    Q_OBJECT

public:
    // The cards' firmware service listens on this TCP port.
    static constexpr quint16 FIRMWARE_PORT = FirmwareUpload::PORT;
    // The longest wait for the connection and for each answer.
    static constexpr int WAIT_MS = FirmwareUpload::WAIT_MS;

    // Commands go through `link`, which outlives the window.
    explicit MaintenanceWindow(CardLink &link, QWidget *parent = nullptr);
    ~MaintenanceWindow() override;

    // setCard() shows the card's IP address (0.0.0.0 without a card) and resets the
    // progress bar. The IP field keeps its enabled state.

    // Asks the user for the firmware file: given the parent, caption and name filter,
    // returns the chosen name or an empty text when cancelled. The default shows the
    // toolkit's open-file dialog.
    using FileNameProvider =
        std::function<QString(QWidget *parent, const QString &caption, const QString &filter)>;
    void setFileNameProvider(FileNameProvider provider);
    // This computer's networks, read at each upload (the system's by default).
    using NetworksSource = std::function<HostNetworks()>;
    void setNetworksSource(NetworksSource source);

    // The upload the window drives (for tests: its signals tell when it ends).
    FirmwareUpload *firmwareUpload() const { return upload; }

    // Closing the window while a command or an upload runs ends it: a command's
    // outcome is no longer awaited, an upload is stopped and its connection closed.

private:
    void onFirmwareClicked();
    void onUnlockIpClicked();
    void runCommand(int code);
    void commandFinished(const CommandResult &result) override;
    void cardAttached(const CardRecord *record) override;
    void closing() override;
    void uploadFinished(FirmwareUpload::Outcome outcome);
    // True while a command or an upload runs, or a message is up: a press starts nothing.
    bool busy() const override;
    // The address of the IP field when it is a whole address other than 0.0.0.0.
    std::optional<QHostAddress> uploadAddress() const;
    // Whether the image may go to `host`: never to a loopback address (said); to this
    // computer's address or outside the networks of the card's interface only when the
    // user answers Sim to the warning.
    bool uploadAllowed(const QHostAddress &host);
    // A box over the window with `text`: OK only (false), or a question with Sim and Não
    // (Não the default; true for Sim).
    bool showWarning(const QString &text, bool question);

    std::unique_ptr<Ui::MaintenanceWindow> ui;
    FileNameProvider fileNameProvider;
    NetworksSource networks;
    FirmwareUpload *upload = nullptr;        // owned by the window
    ServiceMessage *uploadMessage = nullptr; // "VARNEL SNMP Utility"; owned by the window
    // (the commands' box, "AVISO", is the card window's message())
};
