// The MAC recording entry: whatever is typed, the rule accepts exactly five hexadecimal
// digits, and the address, serial text and write record made of them say those digits.

#include "cardrecord.h"
#include "serialmac.h"

#include <QString>

#include <cstdlib>

namespace {

bool isHexDigit(QChar c) {
    return QStringLiteral("0123456789ABCDEFabcdef").contains(c);
}

// Five hexadecimal digits, nothing else.
bool isEntry(const QString &text) {
    if (text.size() != 5)
        return false;
    for (const QChar c : text) {
        if (!isHexDigit(c))
            return false;
    }
    return true;
}

// The number a text of decimal digits writes, or -1 when it is not one (empty, a sign,
// another character, a leading zero before other digits).
long long decimalValue(const QByteArray &text) {
    if (text.isEmpty() || text.size() > 7 || (text.size() > 1 && text.at(0) == '0'))
        return -1;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size > 64)
        return 0; // five characters never take 64 bytes
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const std::optional<int> value = SerialMac::entryValue(text);
    if (value.has_value() != isEntry(text))
        std::abort();
    if (!value)
        return 0;

    // The address reads 02:5A:C3:9 followed by the digits as typed, in upper case.
    const QString digits = text.toUpper();
    const QString expectedMac = QStringLiteral("02:5A:C3:9") + digits.at(0) + QLatin1Char(':') +
                                digits.mid(1, 2) + QLatin1Char(':') + digits.mid(3, 2);
    const MacAddress mac = SerialMac::derive(*value);
    if (CardRecord::macToText(mac) != expectedMac)
        std::abort();

    // The serial text is the same number in decimal: the digits' value, read back.
    long long typed = 0;
    for (const QChar c : digits)
        typed = typed * 16 + QStringLiteral("0123456789ABCDEF").indexOf(c);
    const QByteArray serial = SerialMac::serialText(*value);
    if (decimalValue(serial) != typed)
        std::abort();

    // The record: the serial text and its zero at offset 0, the address at 64, every
    // other byte zero.
    const RecordBytes record = SerialMac::writeRecord(*value);
    for (int i = 0; i < CARD_RECORD_SIZE; ++i) {
        std::uint8_t expected = 0;
        if (i < serial.size())
            expected = std::uint8_t(serial.at(i));
        else if (i >= recordfield::MAC && i < recordfield::MAC + 6)
            expected = mac[std::size_t(i - recordfield::MAC)];
        if (record[std::size_t(i)] != expected)
            std::abort();
    }
    return 0;
}
