#pragma once
// The MAC recording window: the operator types five hexadecimal digits (the card's
// serial number); the window shows the MAC address they yield and writes the serial
// text and that address to the attached card.

#include "cardwindow.h"

#include <QString>

#include <memory>
#include <optional>

class CardLink;
struct CommandResult;

namespace Ui {
class MacRecordWindow;
}

class MacRecordWindow : public CardWindow {
    Q_OBJECT

public:
    // Commands go through `link`, which outlives the window.
    explicit MacRecordWindow(CardLink &link, QWidget *parent = nullptr);
    ~MacRecordWindow() override;

    // setCard() shows the card's MAC address and empties the entry; with nullptr no
    // card is attached and the form stays as it is.
    //
    // A successful write changes the cards (cardsMayHaveChanged(), and the mark
    // isRefreshPending()); a failed one clears the mark. Closing the window while a write
    // runs forgets its outcome (no box comes later); the card may have taken its new
    // address, so the change is marked all the same.

private:
    void onOkClicked();
    void onSerialChanged(const QString &text);
    void commandFinished(const CommandResult &result) override;
    void cardAttached(const CardRecord *record) override;

    std::unique_ptr<Ui::MacRecordWindow> ui;
    MacAddress writtenMac{}; // the address the write under way gives the card
};
