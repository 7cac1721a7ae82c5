#pragma once
// The MAC recording window: the operator types five hexadecimal digits (the card's
// serial number); the window shows the MAC address they yield and writes the serial
// text and that address to the attached card.

#include "cardrecord.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class CardCommand;
class CardLink;
class ServiceMessage;
struct CommandResult;

namespace Ui {
class MacRecordWindow;
}

class MacRecordWindow : public QDialog {
    Q_OBJECT

public:
    // Commands go through `link`, which outlives the window.
    explicit MacRecordWindow(CardLink &link, QWidget *parent = nullptr);
    ~MacRecordWindow() override;

    // Attaches a copy of the card's record and the interface it answered on (commands
    // go out of it), shows its MAC address and empties the entry; with nullptr no card
    // is attached and the form stays as it is.
    void setCard(const CardRecord *record, const QString &interfaceName);
    // The attached copy, or nullptr when no card is attached.
    const CardRecord *attachedCard() const;

    // Set after a successful write, reset after a failed one; read and cleared by the
    // main window when the window finishes.
    void setRefreshPending() { refreshPending = true; }
    void clearRefreshPending() { refreshPending = false; }
    bool isRefreshPending() const { return refreshPending; }

    // Closing the window while a write runs forgets its outcome (no box comes later);
    // the card may have taken its new address, so the window asks for a new search.
    void done(int result) override;

private:
    void onOkClicked();
    void onSerialChanged(const QString &text);
    void writeFinished(const CommandResult &result);

    std::unique_ptr<Ui::MacRecordWindow> ui;
    bool refreshPending = false;
    CardCommand *command = nullptr;    // owned by the window
    ServiceMessage *message = nullptr; // owned by the window
    MacAddress writtenMac{};           // the address the write under way gives the card
};
