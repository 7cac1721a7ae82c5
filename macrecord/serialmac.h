#pragma once
// The factory rule that turns five typed hexadecimal digits (the serial number) into a
// card's MAC address, and the record that writes both to the card.

#include "upsdevice.h"

#include <QByteArray>
#include <QString>

#include <optional>

class SerialMac {
public:
    static constexpr int ENTRY_LENGTH = 5;

    // The value V of an entry: the text must be exactly five characters long and read
    // as a whole by QString::toInt in base 16 (which also takes a sign or a 0x prefix,
    // so "-1FFF" and "0x1FF" count).
    static std::optional<int> entryValue(const QString &text);
    // 02:5A:C3, then (V >> 16, an arithmetic shift) | 0x90, (V >> 8) & 0xFF, V & 0xFF.
    static MacAddress derive(int value);
    // V in decimal, as the serial text of the write.
    static QByteArray serialText(int value);
    // The record of the write: zero except the serial text (with its terminating zero)
    // and the derived MAC; the link writes the command code.
    static DeviceRecord writeRecord(int value);
};
