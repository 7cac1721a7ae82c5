#pragma once
// The network settings dialog: a card's addressing (DHCP or a
// static address, mask and gateway) and its web access protection (user name and
// password), checked and sent to the card with the network-settings command.

#include "upsdevice.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class CardCommand;
class QMovie;
class QRegExpValidator;
class QTimer;
class ServiceMessage;
struct CommandResult;

namespace Ui {
class ip_ui;
}

class ip_ui : public QDialog {
    Q_OBJECT

public:
    // Makes the program's first upslink::instance() call when the main window
    // creates the dialog.
    explicit ip_ui(QWidget *parent = nullptr);
    ~ip_ui() override;

    // Attaches the card to configure, or none with nullptr. The dialog keeps its own
    // copy of the record (and the capture interface the link was using, which is the
    // one the card was found on): a search while the dialog is open can neither
    // release it nor redirect the command to another card.
    void setDevice(const upsdevice *device);
    // The same, with the interface the card answered on (commands go out of it); the
    // one-argument form takes the interface the link names now.
    void setDevice(const upsdevice *device, const QString &interfaceName);
    // The attached copy, or nullptr when no card is attached.
    const upsdevice *attachedDevice() const { return device ? &*device : nullptr; }

    // Fills the form from a card's record: radio buttons and enabled
    // states, the three addresses as dotted text, the user name and the password
    // (in both password fields).
    void loadSettings(std::uint8_t dhcpDisabled, std::uint32_t ip, std::uint32_t mask,
                      std::uint32_t gateway, std::uint8_t passwordProtected, const QString &user,
                      const QString &password);

    // Set after every send attempt and by the main window when it opens the dialog;
    // read and cleared by the main window when the dialog finishes.
    void setRefreshPending() { refreshPending = true; }
    void clearRefreshPending() { refreshPending = false; }
    bool isRefreshPending() const { return refreshPending; }

    // Closing the dialog while its command runs forgets the command's outcome (no box
    // comes later); the dialog is marked for a new search all the same.
    void done(int result) override;

private slots:
    void on_pushButton_2_clicked();
    void on_radio_noDHCP_clicked();
    void on_radio_yesDHCP_clicked();
    void on_pushButton_clicked();
    void on_radio_yesPass_clicked();
    void on_radio_noPass_clicked();
    void loadingLabel(int seconds);

private:
    void setAddressFieldsEnabled(bool enabled);
    void setCredentialFieldsEnabled(bool enabled);
    void hideSpinner();
    void tell(const QString &message);
    void commandFinished(const CommandResult &result);
    void resultClosed();

    std::unique_ptr<Ui::ip_ui> ui;
    std::optional<upsdevice> device; // own copy of the attached card's record
    QString deviceInterface;         // the link's interface when it was attached
    bool refreshPending = false;
    QRegExpValidator *ipValidator = nullptr; // owned by the dialog, shared by 3 fields
    QMovie *spinnerMovie = nullptr;          // owned by the dialog, made on first use
    QTimer *spinnerTimer = nullptr;          // owned by the dialog
    CardCommand *command = nullptr;          // owned by the dialog
    ServiceMessage *message = nullptr;       // owned by the dialog
    bool closeAfterMessage = false;          // the shown box is a command's outcome
};
