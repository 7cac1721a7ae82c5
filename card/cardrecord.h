#pragma once
// The card record: the fixed 164-byte structure carried in every frame of the card
// protocol, read and written field by field (the frame around it is cardframe's).

#include "cardprotocol.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class CardRecord {
public:
    CardRecord() = default; // a zero-filled record
    explicit CardRecord(const RecordBytes &record) : m_record(record) {}

    const RecordBytes &record() const { return m_record; }
    RecordBytes &record() { return m_record; }

    // Text fields, read up to their first zero byte and never past their 32 bytes.
    QString serialNumber() const;
    QString firmwareVersion() const;
    QString user() const;
    QString password() const;
    // Writers copy the UTF-8 bytes and zero the rest of the field. The serial keeps
    // room for a terminating zero (31 bytes at most, cut at a character's start). User
    // and password hold 12 bytes at most: a longer text is refused (false) and the
    // field left as it was, so that no card is ever given half a character.
    void setSerialNumber(const QByteArray &utf8);
    bool setUser(const QByteArray &utf8);
    bool setPassword(const QByteArray &utf8);

    MacAddress mac() const;
    void setMac(const MacAddress &mac);

    // IPv4 values: a.b.c.d is a*2^24 + b*2^16 + c*2^8 + d, stored little-endian.
    std::uint32_t ip() const { return readIpv4(recordfield::IP); }
    std::uint32_t mask() const { return readIpv4(recordfield::MASK); }
    std::uint32_t gateway() const { return readIpv4(recordfield::GATEWAY); }
    void setIp(std::uint32_t value) { writeIpv4(recordfield::IP, value); }
    void setMask(std::uint32_t value) { writeIpv4(recordfield::MASK, value); }
    void setGateway(std::uint32_t value) { writeIpv4(recordfield::GATEWAY, value); }

    bool dhcpDisabled() const { return m_record[recordfield::DHCP_DISABLED] != 0; }
    void setDhcpDisabled(bool disabled) { m_record[recordfield::DHCP_DISABLED] = disabled ? 1 : 0; }
    bool passwordProtected() const { return m_record[recordfield::PASSWORD_PROTECTED] != 0; }
    void setPasswordProtected(bool on) { m_record[recordfield::PASSWORD_PROTECTED] = on ? 1 : 0; }
    std::uint8_t command() const { return m_record[recordfield::COMMAND]; }
    void setCommand(std::uint8_t code) { m_record[recordfield::COMMAND] = code; }

    QString macText() const { return macToText(mac()); }
    QString ipText() const { return ipv4ToText(ip()); }
    QString maskText() const { return ipv4ToText(mask()); }
    QString gatewayText() const { return ipv4ToText(gateway()); }

    // "%d.%d.%d.%d", most significant byte first.
    static QString ipv4ToText(std::uint32_t value);
    // "%02X:%02X:%02X:%02X:%02X:%02X".
    static QString macToText(const MacAddress &mac);
    // The six bytes as one number, the first most significant: a key that is cheap to
    // hash and compare.
    static std::uint64_t macToNumber(const MacAddress &mac);
    // Dotted decimal text to a value: exactly four parts of decimal digits, each 0..255
    // (leading zeros are decimal: 010 is ten). Anything else has no value.
    static std::optional<std::uint32_t> parseIpv4(const QString &text);

private:
    QString readText(int offset) const;
    void writeText(int offset, const QByteArray &utf8, int maxBytes);
    std::uint32_t readIpv4(int offset) const;
    void writeIpv4(int offset, std::uint32_t value);

    RecordBytes m_record{};
};
