/*
 * Reads and writes one card record's fields as bytes in m_record, each at its recordfield offset:
 * text through readText and writeText, IPv4 values through readIpv4 and writeIpv4, and the MAC as
 * six copied bytes. The static helpers turn addresses into text or numbers, or parse dotted text,
 * without touching a record.
 */
#include "cardrecord.h"

#include "cardframe.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

QString CardRecord::serialNumber() const {
    return readText(recordfield::SERIAL_NUMBER);
}
QString CardRecord::firmwareVersion() const {
    return readText(recordfield::FIRMWARE_VERSION);
}
QString CardRecord::user() const {
    return readText(recordfield::USER);
}
QString CardRecord::password() const {
    return readText(recordfield::PASSWORD);
}

void CardRecord::setSerialNumber(const QByteArray &utf8) {
    writeText(recordfield::SERIAL_NUMBER, utf8, recordfield::TEXT_SIZE - 1);
}

// The limit is checked on the whole text before anything is written, so a refused text leaves the
// field untouched and an accepted one is never cut by writeText.
bool CardRecord::setUser(const QByteArray &utf8) {
    if (utf8.size() > recordfield::CREDENTIAL_MAX)
        return false;
    writeText(recordfield::USER, utf8, recordfield::CREDENTIAL_MAX);
    return true;
}

bool CardRecord::setPassword(const QByteArray &utf8) {
    if (utf8.size() > recordfield::CREDENTIAL_MAX)
        return false;
    writeText(recordfield::PASSWORD, utf8, recordfield::CREDENTIAL_MAX);
    return true;
}

MacAddress CardRecord::mac() const {
    MacAddress mac{};
    std::copy_n(m_record.begin() + recordfield::MAC, mac.size(), mac.begin());
    return mac;
}

void CardRecord::setMac(const MacAddress &mac) {
    std::copy(mac.begin(), mac.end(), m_record.begin() + recordfield::MAC);
}

QString CardRecord::readText(int offset) const {
    const auto *begin = reinterpret_cast<const char *>(m_record.data() + offset);
    // A field with no zero byte yields all TEXT_SIZE bytes; a field whose first byte is zero
    // yields an empty string.
    const void *zero = std::memchr(begin, 0, recordfield::TEXT_SIZE);
    const int length = zero ? int(static_cast<const char *>(zero) - begin) : recordfield::TEXT_SIZE;
    return QString::fromUtf8(begin, length);
}

void CardRecord::writeText(int offset, const QByteArray &utf8, int maxBytes) {
    auto field = m_record.begin() + offset;
    std::fill_n(field, recordfield::TEXT_SIZE, 0);
    // Example: maxBytes 31 and a 32-byte text whose last character fills bytes 30 and 31. utf8[31]
    // is a continuation byte, so length drops to 30 and that character is left out whole.
    int length = std::min(int(utf8.size()), maxBytes);
    // A cut never splits a character: back up over continuation bytes (10xxxxxx).
    if (length < utf8.size())
        while (length > 0 && (std::uint8_t(utf8[length]) & 0xC0) == 0x80)
            --length;
    std::copy_n(reinterpret_cast<const std::uint8_t *>(utf8.constData()), length, field);
}

std::uint32_t CardRecord::readIpv4(int offset) const {
    return std::uint32_t(m_record[offset]) | std::uint32_t(m_record[offset + 1]) << 8 |
           std::uint32_t(m_record[offset + 2]) << 16 | std::uint32_t(m_record[offset + 3]) << 24;
}

void CardRecord::writeIpv4(int offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        m_record[offset + i] = std::uint8_t(value >> (8 * i));
}

QString CardRecord::ipv4ToText(std::uint32_t value) {
    return QString::asprintf("%d.%d.%d.%d", int(value >> 24 & 0xFF), int(value >> 16 & 0xFF),
                             int(value >> 8 & 0xFF), int(value & 0xFF));
}

QString CardRecord::macToText(const MacAddress &mac) {
    return QString::fromStdString(cardframe::macText(mac));
}

// Each byte shifts the earlier ones up eight bits, so only the low 48 bits are used.
std::uint64_t CardRecord::macToNumber(const MacAddress &mac) {
    std::uint64_t number = 0;
    for (const auto byte : mac)
        number = (number << 8) | byte;
    return number;
}

std::optional<std::uint32_t> CardRecord::parseIpv4(const QString &text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        // Only ASCII digits pass, so signs, blanks and other scripts' digits are refused before
        // toInt.
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        const int octet = part.toInt();
        if (octet > 255)
            return std::nullopt;
        value = value << 8 | std::uint32_t(octet);
    }
    return value;
}
