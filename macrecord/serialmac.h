#pragma once
// The factory rule that turns five typed hexadecimal digits (the serial number) into a
// card's MAC address, and the record that writes both to the card.

#include "cardrecord.h"

#include <QByteArray>
#include <QString>

#include <optional>

class SerialMac {
public:
    static constexpr int ENTRY_LENGTH = 5;

    // The value V of an entry, 0 to 0xFFFFF: the text must be exactly five hexadecimal
    // digits (0-9, A-F, a-f). Signs, blanks, a 0x prefix or any other character make
    // it invalid, so that a typo cannot write a wrong factory address.
    static std::optional<int> entryValue(const QString &text);
    // 02:5A:C3, then (V >> 16) | 0x90, (V >> 8) & 0xFF, V & 0xFF: for the five digits
    // d1..d5 of an entry, 02:5A:C3:9d1:d2d3:d4d5.
    static MacAddress derive(int value);
    // V in decimal, as the serial text of the write.
    static QByteArray serialText(int value);
    // The record of the write: zero except the serial text (with its terminating zero)
    // and the derived MAC; the link writes the command code.
    static RecordBytes writeRecord(int value);
};
