#include "serialmac.h"

#include <algorithm>

namespace {

// The value of one hexadecimal digit, 0 to 15, or -1 for anything else (signs, blanks,
// the x of a 0x prefix, digits of other scripts).
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

std::optional<int> SerialMac::entryValue(const QString &text) {
    if (text.size() != ENTRY_LENGTH)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

MacAddress SerialMac::derive(int value) {
    return {0x02,
            0x5A,
            0xC3,
            std::uint8_t(((value >> 16) | 0x90) & 0xFF),
            std::uint8_t((value >> 8) & 0xFF),
            std::uint8_t(value & 0xFF)};
}

QByteArray SerialMac::serialText(int value) {
    return QByteArray::number(value);
}

RecordBytes SerialMac::writeRecord(int value) {
    RecordBytes record{};
    const QByteArray text = serialText(value); // at most 7 characters: room for the zero
    std::copy(text.begin(), text.end(), record.begin() + recordfield::SERIAL_NUMBER);
    const MacAddress mac = derive(value);
    std::copy(mac.begin(), mac.end(), record.begin() + recordfield::MAC);
    return record;
}
