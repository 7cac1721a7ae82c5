// The card record and its frame: byte layout, text forms and the reading of
// captured frames.

#include "cardframe.h"
#include "cardrecord.h"

#include <QtTest>

#include <numeric>

// Tests for the card record's fixed byte layout and its text forms, and for the frame that carries
// it. The IPv4, mask, gateway, MAC and text fields are checked through their setters and getters
// against exact bytes at their offsets, including the rules for bounds, zero ends and refusals.
// The frame tests check that cardframe::build places the record after a 14-byte header and that
// cardframe::read takes it back only from a 178-byte buffer. MacAddress is registered as a
// metatype so it can be a QTest data column.
Q_DECLARE_METATYPE(MacAddress)

namespace {

// Copies `length` bytes starting at `offset`, so that QCOMPARE prints the bytes that differ
// instead of a bare mismatch.
QByteArray bytesOf(const RecordBytes &record, int offset, int length) {
    return QByteArray(reinterpret_cast<const char *>(record.data() + offset), length);
}

} // namespace

class tst_cardrecord : public QObject {
    Q_OBJECT

private slots:
    // Turns off debug output from every logging category, so the data-driven rows do not flood the
    // test log.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false")); }

    void ipv4Fields_data();
    void ipv4Fields();
    void parseIpv4_data();
    void parseIpv4();
    void macText_data();
    void macText();
    void textFields_data();
    void textFields();
    void credentialsHoldTwelveBytes_data();
    void credentialsHoldTwelveBytes();
    void serialIsCutAtACharacter();
    void discoveryRequestFrame();
    void frameCarriesRecordAtOffset14();
    void readFrameAcceptsOnly178Bytes_data();
    void readFrameAcceptsOnly178Bytes();
    void copiesAreIndependent();
};

void tst_cardrecord::ipv4Fields_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("stored");

    QTest::newRow("ip 10.1.2.3") << int(recordfield::IP) << "10.1.2.3"
                                 << QByteArray("\x03\x02\x01\x0a", 4);
    QTest::newRow("ip 192.168.0.10")
        << int(recordfield::IP) << "192.168.0.10" << QByteArray("\x0a\x00\xa8\xc0", 4);
    QTest::newRow("mask") << int(recordfield::MASK) << "255.255.255.0"
                          << QByteArray("\x00\xff\xff\xff", 4);
    QTest::newRow("gateway") << int(recordfield::GATEWAY) << "192.168.0.1"
                             << QByteArray("\x01\x00\xa8\xc0", 4);
    QTest::newRow("all zero") << int(recordfield::IP) << "0.0.0.0" << QByteArray(4, '\0');
}

void tst_cardrecord::ipv4Fields() {
    QFETCH(int, offset);
    QFETCH(QString, text);
    QFETCH(QByteArray, stored);

    const std::optional<std::uint32_t> value = CardRecord::parseIpv4(text);
    QVERIFY(value.has_value());
    CardRecord record;
    // Only the IP and mask offsets are named, so any other offset falls through to the gateway
    // setter.
    if (offset == recordfield::IP)
        record.setIp(*value);
    else if (offset == recordfield::MASK)
        record.setMask(*value);
    else
        record.setGateway(*value);

    QCOMPARE(bytesOf(record.record(), offset, 4), stored);
    // Only the field itself changes.
    RecordBytes expected{};
    // The expected record is all zero except for the field, so this also shows that a default
    // CardRecord is zero-filled and that no setter writes past its four bytes.
    std::copy(stored.begin(), stored.end(), expected.begin() + offset);
    QVERIFY(record.record() == expected);

    // Round trip: the getter must give back the very text that was parsed.
    const QString shown = offset == recordfield::IP     ? record.ipText()
                          : offset == recordfield::MASK ? record.maskText()
                                                        : record.gatewayText();
    QCOMPARE(shown, text);
}

void tst_cardrecord::parseIpv4_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<uint>("value");

    QTest::newRow("plain") << "192.168.0.10" << true << 0xC0A8000Au;
    // Leading zeros do not mean octal, so 010 is read as ten.
    QTest::newRow("leading zeros are decimal") << "010.001.000.001" << true << 0x0A010001u;
    QTest::newRow("broadcast") << "255.255.255.255" << true << 0xFFFFFFFFu;
    QTest::newRow("256") << "256.1.1.1" << false << 0u;
    QTest::newRow("three parts") << "1.2.3" << false << 0u;
    QTest::newRow("five parts") << "1.2.3.4.5" << false << 0u;
    QTest::newRow("empty part") << "1..3.4" << false << 0u;
    QTest::newRow("trailing dot") << "192.168." << false << 0u;
    QTest::newRow("letter") << "1.2.3.a" << false << 0u;
    QTest::newRow("blank") << "1.2.3. 4" << false << 0u;
    QTest::newRow("sign") << "1.2.3.+4" << false << 0u;
    // A fourth digit is refused even though the number 4 would fit in an octet.
    QTest::newRow("four digits") << "1.2.3.0004" << false << 0u;
    QTest::newRow("empty") << "" << false << 0u;
}

void tst_cardrecord::parseIpv4() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(uint, value);

    const std::optional<std::uint32_t> parsed = CardRecord::parseIpv4(text);
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(uint(*parsed), value);
}

void tst_cardrecord::macText_data() {
    QTest::addColumn<MacAddress>("mac");
    QTest::addColumn<QString>("text");

    // Each byte is shown as two upper-case hex digits, zero-padded, joined by colons.
    QTest::newRow("upper-case hex")
        << MacAddress{0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f} << "0A:1B:2C:3D:4E:5F";
    QTest::newRow("zero padded") << MacAddress{0, 1, 2, 3, 4, 5} << "00:01:02:03:04:05";
    QTest::newRow("all ones") << MacAddress{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}
                              << "FF:FF:FF:FF:FF:FF";
}

void tst_cardrecord::macText() {
    QFETCH(MacAddress, mac);
    QFETCH(QString, text);

    CardRecord record;
    record.setMac(mac);
    // The six bytes are stored in the order given, with no reversal as the IPv4 fields have.
    QCOMPARE(bytesOf(record.record(), recordfield::MAC, 6),
             QByteArray(reinterpret_cast<const char *>(mac.data()), 6));
    QCOMPARE(record.macText(), text);
}

void tst_cardrecord::textFields_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("field"); // the 32 bytes as stored
    QTest::addColumn<QString>("shown");

    QTest::newRow("serial") << int(recordfield::SERIAL_NUMBER) << QByteArray("SN1234") << "SN1234";
    QTest::newRow("firmware utf-8")
        << int(recordfield::FIRMWARE_VERSION) << QByteArray("vers\xc3\xa3o 2")
        << QString::fromUtf8("versão 2");
    // The reader stops at the first zero byte, so "junk" after it is never shown.
    QTest::newRow("stops at first zero")
        << int(recordfield::USER) << QByteArray("adm\0junk", 8) << "adm";
    // With no zero byte in the whole field, the reader must stop at TEXT_SIZE and not run on into
    // the 'X' bytes that follow.
    QTest::newRow("no zero: bounded to 32 bytes")
        << int(recordfield::SERIAL_NUMBER) << QByteArray(32, 'A') << QString(32, QLatin1Char('A'));
    QTest::newRow("no zero in password, flag follows")
        << int(recordfield::PASSWORD) << QByteArray(32, 'p') << QString(32, QLatin1Char('p'));
}

void tst_cardrecord::textFields() {
    QFETCH(int, offset);
    QFETCH(QByteArray, field);
    QFETCH(QString, shown);

    // Fill every byte around the field, so that a reader running past it would show it.
    RecordBytes record;
    // Every byte is 'X', then the field's TEXT_SIZE bytes are zeroed, and the field's own bytes go
    // at its start.
    record.fill('X');
    std::fill_n(record.begin() + offset, recordfield::TEXT_SIZE, 0);
    std::copy(field.begin(), field.end(), record.begin() + offset);
    const CardRecord card(record);

    const QString text = offset == recordfield::SERIAL_NUMBER      ? card.serialNumber()
                         : offset == recordfield::FIRMWARE_VERSION ? card.firmwareVersion()
                         : offset == recordfield::USER             ? card.user()
                                                                   : card.password();
    QCOMPARE(text, shown);
}

void tst_cardrecord::credentialsHoldTwelveBytes_data() {
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<bool>("taken"); // else refused, the field left as it was

    QTest::newRow("short") << QByteArray("admin") << true;
    QTest::newRow("exactly 12") << QByteArray("abcdefghijkl") << true;
    // U+00E9 takes two bytes in UTF-8, so six of them fill exactly 12 bytes and are accepted.
    QTest::newRow("six accented letters, 12 bytes") << QString(6, QChar(0x00E9)).toUtf8() << true;
    QTest::newRow("13 letters") << QByteArray("abcdefghijklm") << false;
    // Cutting these at 12 bytes would split the seventh letter.
    QTest::newRow("13 bytes ending in half a letter")
        << (QByteArray("abcdefghijk") + QString(QChar(0x00E9)).toUtf8()) << false;
    // Too-long input is refused whole, not cut short.
    QTest::newRow("twelve accented letters, 24 bytes")
        << QString(12, QChar(0x00E9)).toUtf8() << false;
}

void tst_cardrecord::credentialsHoldTwelveBytes() {
    QFETCH(QByteArray, given);
    QFETCH(bool, taken);

    RecordBytes dirty;
    // The 0xEE fill shows both outcomes. A refused setter leaves every byte as 0xEE, and an
    // accepted one writes zero padding up to TEXT_SIZE.
    dirty.fill(0xEE);
    CardRecord record(dirty);
    QCOMPARE(record.setUser(given), taken);
    QCOMPARE(record.setPassword(given), taken);
    for (int offset : {recordfield::USER, recordfield::PASSWORD}) {
        // For "admin" this is five letters followed by 27 zero bytes.
        const QByteArray expected =
            taken ? given + QByteArray(recordfield::TEXT_SIZE - given.size(), '\0')
                  : QByteArray(recordfield::TEXT_SIZE, char(0xEE));
        QCOMPARE(bytesOf(record.record(), offset, recordfield::TEXT_SIZE), expected);
    }
    // Setting a password leaves the password-protected flag byte unchanged.
    QCOMPARE(record.record()[recordfield::PASSWORD_PROTECTED], std::uint8_t(0xEE));
}

// A serial longer than its 31 bytes is cut where a character begins.
void tst_cardrecord::serialIsCutAtACharacter() {
    CardRecord record;
    const QByteArray thirty = QByteArray(30, 'S');
    // Thirty 'S' plus the two bytes of é make 32 bytes. Cutting at 31 would split the é, so only
    // the thirty 'S' are kept.
    record.setSerialNumber(thirty + QString(QChar(0x00E9)).toUtf8()); // 32 bytes
    QCOMPARE(record.serialNumber(), QString::fromLatin1(thirty));
    // Plain ASCII has no character to split, so 40 bytes are cut to exactly 31.
    record.setSerialNumber(QByteArray(40, 'S'));
    QCOMPARE(record.serialNumber(), QString(31, QLatin1Char('S')));
}

void tst_cardrecord::discoveryRequestFrame() {
    const MacAddress broadcast{0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    const MacAddress adapter{0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    // A discovery request is built with an all-zero record.
    const FrameBytes frame = cardframe::build(broadcast, adapter, RecordBytes{});

    // Expected frame: 6 destination bytes, 6 source bytes, the two bytes 0x44 0x44, then 164 zero
    // record bytes, 178 bytes in all.
    QByteArray expected(6, '\xff');
    expected += QByteArray("\x02\x11\x22\x33\x44\x55", 6);
    expected += QByteArray("\x44\x44", 2);
    expected += QByteArray(164, '\0');
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(frame.data()), int(frame.size())), expected);
}

void tst_cardrecord::frameCarriesRecordAtOffset14() {
    RecordBytes record;
    // The record holds 1, 2, … 164, with each byte distinct, so a record copied with any shift
    // would fail.
    std::iota(record.begin(), record.end(), std::uint8_t(1));
    const FrameBytes frame = cardframe::build({1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, record);
    for (int k = 0; k < CARD_RECORD_SIZE; ++k)
        QCOMPARE(frame[std::size_t(14 + k)], record[std::size_t(k)]);
    // The IPv4 field of the record lands at frame offsets 86..89.
    CardRecord card;
    card.setIp(*CardRecord::parseIpv4(QStringLiteral("10.1.2.3")));
    // Default addresses are accepted; only the record part matters here.
    const FrameBytes withIp = cardframe::build({}, {}, card.record());
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(withIp.data() + 86), 4),
             QByteArray("\x03\x02\x01\x0a", 4));

    // read must return exactly the record that build placed at offset 14.
    const std::optional<RecordBytes> back = cardframe::read(frame.data(), frame.size());
    QVERIFY(back.has_value());
    QVERIFY(*back == record);
}

void tst_cardrecord::readFrameAcceptsOnly178Bytes_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("0") << 0 << false;
    QTest::newRow("60") << 60 << false;
    QTest::newRow("177") << 177 << false;
    QTest::newRow("178") << 178 << true;
    QTest::newRow("179") << 179 << false;
    QTest::newRow("1514") << 1514 << false;
}

void tst_cardrecord::readFrameAcceptsOnly178Bytes() {
    QFETCH(int, length);
    QFETCH(bool, accepted);

    // One spare byte keeps data() pointing at real storage even for length 0. Only the length
    // passed, not the buffer size, decides whether the frame is accepted.
    std::vector<std::uint8_t> bytes(std::size_t(length) + 1, 0x44);
    QCOMPARE(cardframe::read(bytes.data(), std::size_t(length)).has_value(), accepted);
}

void tst_cardrecord::copiesAreIndependent() {
    CardRecord original;
    original.setSerialNumber("A1");
    // Copy construction and assignment must give records that share no bytes. Later writes to one
    // must not show in another.
    CardRecord copy(original);
    copy.setSerialNumber("B2");
    CardRecord assigned;
    assigned = original;
    original.setSerialNumber("C3");
    QCOMPARE(copy.serialNumber(), QStringLiteral("B2"));
    QCOMPARE(assigned.serialNumber(), QStringLiteral("A1"));
}

QTEST_GUILESS_MAIN(tst_cardrecord)
#include "tst_cardrecord.moc"
