#include "serialmac.h"

#include <algorithm>

static_assert((-8191 >> 16) == -1, "the derivation needs an arithmetic right shift");

std::optional<int> SerialMac::entryValue(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    if (!ok || text.length() != ENTRY_LENGTH)
        return std::nullopt;
    return value;
}

MacAddress SerialMac::derive(int value)
{
    return {0x02,
            0x5A,
            0xC3,
            std::uint8_t(((value >> 16) | 0x90) & 0xFF),
            std::uint8_t((value >> 8) & 0xFF),
            std::uint8_t(value & 0xFF)};
}

QByteArray SerialMac::serialText(int value)
{
    return QByteArray::number(value);
}

DeviceRecord SerialMac::writeRecord(int value)
{
    DeviceRecord record{};
    const QByteArray text = serialText(value); // at most 11 characters: room for the zero
    std::copy(text.begin(), text.end(), record.begin() + recordfield::SERIAL_NUMBER);
    const MacAddress mac = derive(value);
    std::copy(mac.begin(), mac.end(), record.begin() + recordfield::MAC);
    return record;
}
