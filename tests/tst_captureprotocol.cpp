// The messages between the program and its capture helper: every kind survives a
// round trip, the bytes sit where the layout says, and malformed requests are refused
// with a reason; a message of another protocol version is refused naming both
// versions; and the command table judges each reply as the exchanges need.

#include "captureprotocol.h"
#include "commandtable.h"

#include <QtTest>

#include <numeric>

using namespace capture;

// The custom types are registered as metatypes so QTest::addColumn and QFETCH can carry them
// through the data-driven rows below.
Q_DECLARE_METATYPE(capture::Request)
Q_DECLARE_METATYPE(capture::Reply)
Q_DECLARE_METATYPE(commandtable::Answer)
Q_DECLARE_METATYPE(MacAddress)

namespace {

// The first octet 0x02 has its low (group) bit clear, so CARD is a unicast address and the request
// decoder accepts it as a command destination. The table tests below tell cards apart by the last
// byte alone.
const MacAddress CARD{0x02, 0x5A, 0xC3, 0x90, 0x00, 0x0A};

// Copies the encoder's output into a QByteArray, so rows can slice, pad or patch it with
// QByteArray calls before decoding.
QByteArray bytes(const std::vector<std::uint8_t> &message) {
    return QByteArray(reinterpret_cast<const char *>(message.data()), int(message.size()));
}

// Views a QByteArray's storage as the unsigned bytes the decoders take; the pointer is valid only
// while the array lives and is unchanged.
const std::uint8_t *data(const QByteArray &message) {
    return reinterpret_cast<const std::uint8_t *>(message.constData());
}

// A record whose every byte differs from its neighbours, so a shifted copy shows.
RecordBytes countingRecord() {
    // Value-initialised first, so every byte starts at zero before std::iota fills the whole
    // array.
    RecordBytes record{};
    // Counts up from 7, so the first record byte is 7 and the last is 7 + 163 = 170 (0xaa), as the
    // layout test checks; no byte wraps past 255.
    std::iota(record.begin(), record.end(), std::uint8_t(7));
    return record;
}

// Builds a command to CARD that the decoder accepts whenever `code` is one of the table's unicast
// codes. The id uses all four bytes, so byte order shows in peekId and the round trips. The
// 10-byte name leaves padding within the 15-byte name field.
Request command(std::uint8_t code) {
    Request request;
    request.kind = RequestKind::Command;
    request.id = 0xA1B2C3D4;
    request.interfaceName = "uh0a1b2c3d";
    request.deadlineMs = 3000;
    request.destination = CARD;
    request.code = code;
    request.record = countingRecord();
    // The record's command byte must equal the code, or the decoder refuses the message with a
    // "command byte" reason.
    request.record[recordfield::COMMAND] = code;
    return request;
}

// A discover carries no destination, code or record, so its encoded size stays 26 whatever the
// name or deadline.
Request discover(const std::string &name, std::uint32_t deadline) {
    Request request;
    request.kind = RequestKind::Discover;
    request.id = 42;
    request.interfaceName = name;
    request.deadlineMs = deadline;
    return request;
}

// Every malformed-command row starts from this reboot command, so a refusal comes only from the
// one field the row changes.
QByteArray validCommand() {
    return bytes(encodeRequest(command(CMD_REBOOT)));
}

// A valid command with one byte changed.
QByteArray commandWith(std::size_t offset, std::uint8_t value) {
    // The offset is assumed to lie inside the 197-byte command; QByteArray's operator[] does not
    // grow the array here.
    QByteArray message = validCommand();
    message[int(offset)] = char(value);
    return message;
}

QByteArray commandWithDeadline(std::uint32_t deadline) {
    // Goes through the encoder, so a deadline outside 1..10000 still yields a well-formed 197-byte
    // message and the decoder is the one that refuses it.
    Request request = command(CMD_REBOOT);
    request.deadlineMs = deadline;
    return bytes(encodeRequest(request));
}

QByteArray commandWithName(const std::string &name) {
    Request request = command(CMD_REBOOT);
    // The encoder takes names of up to 15 bytes, so these rows reach the decoder's own name checks
    // instead of an empty message.
    request.interfaceName = name;
    return bytes(encodeRequest(request));
}

// A command whose code and record command byte are both `code`, as a client would send it.
QByteArray commandWithCode(std::uint8_t code) {
    // Because command() copies the code into the record too, only the code check can refuse these
    // messages, not the command-byte match.
    return bytes(encodeRequest(command(code)));
}

Request probe(std::vector<Ipv4Address> addresses) {
    Request request;
    request.kind = RequestKind::Probe;
    request.id = 77;
    request.interfaceName = "uh0a1b2c3d";
    // The deadline of a probe is its window; it is encoded at offset 22 as 500 = 0x01F4
    // little-endian.
    request.deadlineMs = 500;
    request.addresses = std::move(addresses);
    return request;
}

// `count` addresses from 10.0.0.1 on.
std::vector<Ipv4Address> addressRange(int count) {
    std::vector<Ipv4Address> addresses;
    for (int i = 1; i <= count; ++i)
        addresses.push_back({10, 0, std::uint8_t(i >> 8), std::uint8_t(i)});
    return addresses;
}

QByteArray probeBytes(std::vector<Ipv4Address> addresses) {
    return bytes(encodeRequest(probe(std::move(addresses))));
}

// Id 77 matches probe(), so the answer pairs with the probe above. The MAC is the host's address
// and `address` is the probed one.
Reply answeredReply(const Ipv4Address &address) {
    Reply reply;
    reply.kind = ReplyKind::Answered;
    reply.id = 77;
    reply.interfaceName = "uh0a1b2c3d";
    reply.mac = CARD;
    reply.address = address;
    return reply;
}

// A frame names the interface it arrived on and its source MAC, then carries the full 164-byte
// record: 28 + 164 = 192 bytes.
Reply frameReply() {
    Reply reply;
    reply.kind = ReplyKind::Frame;
    reply.id = 7;
    reply.interfaceName = "ug0a1b2c3d";
    reply.mac = CARD;
    reply.record = countingRecord();
    return reply;
}

// An error reply is 24 bytes plus its text. An empty name stands for an error of the whole
// request, which the decoder accepts for errors, unlike frames.
Reply errorReply(const std::string &name, ErrorKind error, const std::string &text) {
    Reply reply;
    reply.kind = ReplyKind::Error;
    reply.id = 9;
    reply.interfaceName = name;
    reply.error = error;
    reply.text = text;
    return reply;
}

} // namespace

// Each test feeds the capture codec hand-made messages or asks the command table about one
// command. None of them touches a capture device, so the suite runs headless.
class tst_captureprotocol : public QObject {
    Q_OBJECT

private slots:
    void requestRoundTrip_data();
    void requestRoundTrip();
    void commandSetsTheRecordsCommandByte();
    void replyRoundTrip_data();
    void replyRoundTrip();
    void bytesSitWhereTheLayoutSays();
    void malformedRequest_data();
    void malformedRequest();
    void malformedReply_data();
    void malformedReply();
    void errorTextIsCut();
    void nameTooLongCannotBeEncoded();
    void idOfAMalformedRequest_data();
    void idOfAMalformedRequest();
    void otherVersionIsRefusedNamingBoth_data();
    void otherVersionIsRefusedNamingBoth();
    void tableJudgesReplies_data();
    void tableJudgesReplies();
    void tableSaysWhoMayAnswer_data();
    void tableSaysWhoMayAnswer();
    void codecAcceptsTheTablesUnicastCodes();
};

void tst_captureprotocol::requestRoundTrip_data() {
    QTest::addColumn<Request>("request");
    QTest::addColumn<int>("size");

    // A default Request is the list kind. Only the id is set, at 0xFFFFFFFF, to prove all 32 bits
    // survive the 6-byte header.
    Request list;
    list.id = 0xFFFFFFFF;
    QTest::newRow("list interfaces") << list << 6;
    // Discover size is 6 header + 1 name length + 15 name bytes + 4 deadline = 26, fixed whatever
    // the name's length.
    QTest::newRow("discover on every interface") << discover("", 2500) << 26;
    QTest::newRow("discover on one interface, shortest deadline") << discover("eth0", 1) << 26;
    // Fifteen bytes is the most a name may have; the 16-byte case in nameTooLongCannotBeEncoded
    // makes the encoder return nothing.
    QTest::newRow("discover, 15-byte name, longest deadline")
        << discover("abcdefghijklmno", 10000) << 26;
    // Command size is 26 + 6 destination + 1 code + 164 record = 197, for each of the four
    // accepted codes.
    QTest::newRow("command 2") << command(CMD_SET_NETWORK) << 197;
    QTest::newRow("command 5") << command(CMD_WRITE_IDENTITY) << 197;
    QTest::newRow("command 6") << command(CMD_REBOOT) << 197;
    QTest::newRow("command 7") << command(CMD_FACTORY_RESET) << 197;
    QTest::newRow("probe of one address") << probe({{10, 203, 0, 2}}) << 32;
    // A probe is 28 bytes plus 4 per address: 28 + 4 × 1024 = 4124 for the most addresses
    // accepted.
    QTest::newRow("probe of the most addresses") << probe(addressRange(1024)) << 4124;
}

void tst_captureprotocol::requestRoundTrip() {
    QFETCH(Request, request);
    QFETCH(int, size);

    // The size is checked before decoding, so a layout change shows up as a size mismatch even if
    // encoder and decoder agree with each other.
    const std::vector<std::uint8_t> message = encodeRequest(request);
    QCOMPARE(int(message.size()), size);
    std::string why;
    const std::optional<Request> decoded = decodeRequest(message.data(), message.size(), &why);
    QVERIFY2(decoded.has_value(), why.c_str());
    QCOMPARE(decoded->kind, request.kind);
    QCOMPARE(decoded->id, request.id);
    QCOMPARE(decoded->interfaceName, request.interfaceName);
    QCOMPARE(decoded->deadlineMs, request.deadlineMs);
    // Fields a kind does not carry are compared too, so the decoder must leave them at their
    // defaults, equal to what the source Request held.
    QVERIFY(decoded->destination == request.destination);
    QCOMPARE(decoded->code, request.code);
    QVERIFY(decoded->record == request.record);
    QVERIFY(decoded->addresses == request.addresses);
}

void tst_captureprotocol::commandSetsTheRecordsCommandByte() {
    // The record's command byte is cleared on purpose. The encoder must write the code over it, or
    // the decoder would refuse the message as mismatched.
    Request request = command(CMD_SET_NETWORK);
    request.record[recordfield::COMMAND] = 0;
    const std::vector<std::uint8_t> message = encodeRequest(request);
    const std::optional<Request> decoded = decodeRequest(message.data(), message.size());
    QVERIFY(decoded.has_value());
    QCOMPARE(decoded->record[recordfield::COMMAND], std::uint8_t(CMD_SET_NETWORK));
}

void tst_captureprotocol::replyRoundTrip_data() {
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("size");

    Reply interface;
    interface.kind = ReplyKind::Interface;
    interface.id = 1;
    interface.interfaceName = "eth0";
    interface.mac = CARD;
    // Interface reply: 22 bytes of header and name, then the interface's 6-byte MAC = 28.
    QTest::newRow("interface") << interface << 28;
    QTest::newRow("frame") << frameReply() << 192;
    // The text is 38 bytes, so 24 + 38 = 62. Text length is one byte, and 255 bytes of text give
    // the longest error, 279.
    QTest::newRow("error of one interface")
        << errorReply("eth1", ErrorKind::PermissionDenied, "pcap_activate: Operation not permitted")
        << 62;
    QTest::newRow("error of the whole request")
        << errorReply("", ErrorKind::BadRequest, "unknown kind 9") << 38;
    QTest::newRow("error without text") << errorReply("eth1", ErrorKind::InterfaceGone, "") << 24;
    QTest::newRow("busy") << errorReply("eth1", ErrorKind::Busy, "busy") << 28;
    QTest::newRow("no slot") << errorReply("eth1", ErrorKind::NoSlot, "no slot") << 31;
    QTest::newRow("error, longest text")
        << errorReply("e", ErrorKind::ReadFailed, std::string(255, 'x')) << 279;
    // A default Reply is the end kind, 6 header bytes only, which is why the id alone is set.
    Reply end;
    end.id = 0x01020304;
    QTest::newRow("end") << end << 6;
    QTest::newRow("answered") << answeredReply({192, 168, 1, 254}) << 32;
}

void tst_captureprotocol::replyRoundTrip() {
    QFETCH(Reply, reply);
    QFETCH(int, size);

    // As with requests, the exact size is checked first, then each field after a decode that must
    // succeed.
    const std::vector<std::uint8_t> message = encodeReply(reply);
    QCOMPARE(int(message.size()), size);
    std::string why;
    const std::optional<Reply> decoded = decodeReply(message.data(), message.size(), &why);
    QVERIFY2(decoded.has_value(), why.c_str());
    QCOMPARE(decoded->kind, reply.kind);
    QCOMPARE(decoded->id, reply.id);
    QCOMPARE(decoded->interfaceName, reply.interfaceName);
    QVERIFY(decoded->mac == reply.mac);
    QVERIFY(decoded->record == reply.record);
    QCOMPARE(decoded->error, reply.error);
    QCOMPARE(decoded->text, reply.text);
    QVERIFY(decoded->address == reply.address);
}

void tst_captureprotocol::bytesSitWhereTheLayoutSays() {
    // Version 3, kind 2, id 0x01020304 little-endian, name length 4, "eth0", zero
    // padding, deadline 2500 = 0x09C4 little-endian.
    Request request = discover("eth0", 2500);
    // This id makes byte order visible: little-endian puts 04 first in the header.
    request.id = 0x01020304;
    const QByteArray expected = QByteArray::fromHex("03"
                                                    "02"
                                                    "04030201"
                                                    "04"
                                                    "65746830"
                                                    "0000000000000000000000"
                                                    "c4090000");
    QCOMPARE(bytes(encodeRequest(request)), expected);

    // A frame reply: header, name, the source address, then the record.
    const QByteArray frame = bytes(encodeReply(frameReply()));
    // Frame header: version 3, kind 2, id 7 little-endian; the MAC then sits at 22 and the
    // counting record starts at 28 with 07 08 09.
    QCOMPARE(frame.left(6), QByteArray::fromHex("030207000000"));
    QCOMPARE(frame.mid(22, 6), QByteArray::fromHex("025ac390000a"));
    QCOMPARE(frame.mid(28, 3), QByteArray::fromHex("070809"));
    QCOMPARE(frame.right(1), QByteArray::fromHex("aa")); // 7 + 163

    // A command: destination at 26, code at 32, record from 33.
    const QByteArray message = validCommand();
    QCOMPARE(message.mid(26, 6), QByteArray::fromHex("025ac390000a"));
    // Bytes are read through quint8 because QByteArray's char may be signed, and codes above 127
    // would otherwise compare as negative.
    QCOMPARE(int(quint8(message[32])), int(CMD_REBOOT));
    QCOMPARE(int(quint8(message[33])), 7);
    QCOMPARE(int(quint8(message[33 + recordfield::COMMAND])), int(CMD_REBOOT));

    // A probe: the window at 22, the count (2, little-endian) at 26, then the
    // addresses as written, 4 bytes each.
    const QByteArray probed = probeBytes({{10, 203, 0, 2}, {192, 168, 1, 254}});
    // The probe window is its 500 ms deadline, 0x000001F4 little-endian, at the deadline's place
    // in a discover.
    QCOMPARE(probed.mid(22, 4), QByteArray::fromHex("f4010000"));
    QCOMPARE(probed.mid(26), QByteArray::fromHex("0200"
                                                 "0acb0002"
                                                 "c0a801fe"));
    // Its answer: the host's address at 22, the probed address at 28.
    const QByteArray answered = bytes(encodeReply(answeredReply({10, 203, 0, 2})));
    // Version 3, kind 5 for an answered reply, then id 77 = 0x4D little-endian, the probe's id.
    QCOMPARE(answered.left(6), QByteArray::fromHex("03054d000000"));
    QCOMPARE(answered.mid(22), QByteArray::fromHex("025ac390000a"
                                                   "0acb0002"));
}

void tst_captureprotocol::malformedRequest_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("reason");

    // An encoded default Request is the 6-byte list message; it gives the shortest input to cut
    // from.
    const QByteArray list = bytes(encodeRequest(Request{}));
    const QByteArray discoverAll = bytes(encodeRequest(discover("", 2500)));
    QTest::newRow("empty") << QByteArray() << "0 bytes";
    QTest::newRow("shorter than a header") << list.left(5) << "5 bytes";
    // Pads the 197-byte command until the whole is MAX_MESSAGE + 1 bytes, so the overall size
    // limit is hit before any per-kind size check.
    QTest::newRow("longer than a message")
        << validCommand() + QByteArray(int(MAX_MESSAGE) + 1 - int(layout::COMMAND_SIZE), '\0')
        << QStringLiteral("%1 bytes").arg(MAX_MESSAGE + 1);
    // Size errors name the size the kind requires first and the size received second.
    QTest::newRow("list with a byte more") << list + '\0' << "has 6 bytes, not 7";
    QTest::newRow("discover with a byte less") << discoverAll.chopped(1) << "has 26 bytes, not 25";
    QTest::newRow("command with a byte more") << validCommand() + '\0' << "has 197 bytes, not 198";
    // Cut to 26 bytes, the message still says it is a command, so it is judged against the
    // command's 197 bytes, not accepted as a discover.
    QTest::newRow("command cut to a discover")
        << validCommand().left(26) << "has 197 bytes, not 26";
    // Versions on either side of 3 are refused; otherVersionIsRefusedNamingBoth checks the full
    // wording.
    QTest::newRow("version 0") << commandWith(layout::VERSION, 0) << "protocol version 0";
    QTest::newRow("version 2") << commandWith(layout::VERSION, 2) << "protocol version 2";
    QTest::newRow("version 4") << commandWith(layout::VERSION, 4) << "protocol version 4";
    // Kind 0 and kind 5 are both refused, so request kinds run from 1 to 4 and 5 is a kind only in
    // replies.
    QTest::newRow("kind 0") << commandWith(layout::KIND, 0) << "unknown kind 0";
    QTest::newRow("kind 5") << commandWith(layout::KIND, 5) << "unknown kind 5";
    QTest::newRow("kind 255") << commandWith(layout::KIND, 255) << "unknown kind 255";
    // Only the length byte changes, so a length above 15 is refused by itself even though the name
    // bytes are valid.
    QTest::newRow("name of 16 bytes") << commandWith(layout::NAME_LENGTH, 16) << "16 bytes";
    QTest::newRow("name of 255 bytes") << commandWith(layout::NAME_LENGTH, 255) << "255 bytes";
    // Names are checked byte by byte: a NUL, a slash, ".." or a space makes a name unusable as an
    // interface name.
    QTest::newRow("NUL inside the name")
        << commandWithName(std::string("et\0h", 4)) << "not an interface name";
    QTest::newRow("slash in the name") << commandWithName("../lo") << "not an interface name";
    QTest::newRow("name \"..\"") << commandWithName("..") << "not an interface name";
    QTest::newRow("space in the name") << commandWithName("eth 0") << "not an interface name";
    // The name is 10 bytes, so offset 14 is the last padding byte of the 15-byte field; padding
    // must be all zero.
    QTest::newRow("bytes after the name") << commandWith(layout::NAME + 14, 'x') << "not zero";
    // Commands and probes need an interface, unlike discover, where an empty name means every
    // interface.
    QTest::newRow("command without interface") << commandWithName("") << "no interface";
    // Accepted deadlines run from 1 to 10000 ms; 0, 10001 and the largest 32-bit value are each
    // refused and named.
    QTest::newRow("deadline 0") << commandWithDeadline(0) << "deadline of 0 ms";
    QTest::newRow("deadline 10001") << commandWithDeadline(10001) << "deadline of 10001 ms";
    QTest::newRow("deadline 2^32-1")
        << commandWithDeadline(0xFFFFFFFF) << "deadline of 4294967295 ms";
    // The codes between and around the four accepted ones (2, 5, 6, 7) are each refused, and the
    // reason names the code.
    for (const int code : {0, 1, 3, 4, 8, 255})
        QTest::addRow("command code %d", code)
            << commandWithCode(std::uint8_t(code)) << QStringLiteral("command code %1").arg(code);
    // The code stays reboot while the record's command byte becomes factory reset, so only the
    // match check can refuse it.
    QTest::newRow("record's command byte differs from the code")
        << commandWith(layout::REQUEST_RECORD + recordfield::COMMAND, CMD_FACTORY_RESET)
        << "command byte";
    // Setting the first destination octet to 0xFF or 0x01 sets its group bit; a command must go to
    // one card.
    QTest::newRow("broadcast destination")
        << commandWith(layout::DESTINATION, 0xFF) << "group address";
    QTest::newRow("multicast destination")
        << commandWith(layout::DESTINATION, 0x01) << "group address";

    const QByteArray one = probeBytes({{10, 203, 0, 2}});
    QByteArray count = one;
    // Twenty-seven bytes end inside the 2-byte count at offset 26, so the length check on the
    // fixed part refuses it first.
    QTest::newRow("probe cut before its count") << one.left(27) << "at least 28 bytes, not 27";
    // Only the count's low byte is zeroed; the high byte is already zero for one address, giving a
    // count of 0.
    count[int(layout::PROBE_COUNT)] = 0;
    QTest::newRow("probe of no address") << count << "a probe of 0 addresses";
    // More than the bound, given in full: refused by its count before its size.
    QTest::newRow("probe of 1025 addresses")
        << probeBytes(addressRange(1025)).left(int(MAX_MESSAGE)) << "a probe of 1025 addresses";
    // Both count bytes become 0xFF, a count of 65535, refused by the count bound before any size
    // check.
    count[int(layout::PROBE_COUNT)] = char(0xFF);
    count[int(layout::PROBE_COUNT) + 1] = char(0xFF);
    QTest::newRow("probe count 65535") << count << "a probe of 65535 addresses";
    // The count is set back to 2 while one address is present, so the required 28 + 2 × 4 = 36
    // bytes exceed the 32 given.
    count[int(layout::PROBE_COUNT)] = 2;
    count[int(layout::PROBE_COUNT) + 1] = 0;
    QTest::newRow("probe saying more addresses than it holds") << count << "has 36 bytes, not 32";
    QTest::newRow("probe with a byte more") << one + '\0' << "has 32 bytes, not 33";
    Request unnamed = probe({{10, 203, 0, 2}});
    unnamed.interfaceName.clear();
    QTest::newRow("probe without interface") << bytes(encodeRequest(unnamed)) << "no interface";
    Request late = probe({{10, 203, 0, 2}});
    late.deadlineMs = 10001;
    QTest::newRow("probe window 10001") << bytes(encodeRequest(late)) << "deadline of 10001 ms";
    // Each probed address is checked on its own. The reason names the address in dotted form, even
    // when it is not the first.
    QTest::newRow("probe of 0.0.0.0") << probeBytes({{10, 0, 0, 1}, {0, 0, 0, 0}}) << "0.0.0.0";
    QTest::newRow("probe of the limited broadcast")
        << probeBytes({{255, 255, 255, 255}}) << "255.255.255.255";
    QTest::newRow("probe of a multicast address")
        << probeBytes({{224, 0, 0, 251}}) << "224.0.0.251";
    QTest::newRow("probe of a loopback address") << probeBytes({{127, 0, 0, 1}}) << "127.0.0.1";
    // The repeated address is reported, not the one between its two copies.
    QTest::newRow("probe of one address twice")
        << probeBytes({{10, 0, 0, 9}, {10, 0, 0, 1}, {10, 0, 0, 9}}) << "10.0.0.9 is given twice";
}

void tst_captureprotocol::malformedRequest() {
    QFETCH(QByteArray, message);
    QFETCH(QString, reason);

    std::string why;
    const std::optional<Request> decoded =
        decodeRequest(data(message), std::size_t(message.size()), &why);
    QVERIFY(!decoded.has_value());
    // A row passes if its reason appears anywhere in the decoder's text, so wording may add
    // context around it.
    QVERIFY2(QString::fromStdString(why).contains(reason), why.c_str());
}

void tst_captureprotocol::malformedReply_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("reason");

    const QByteArray error = bytes(encodeReply(errorReply("eth0", ErrorKind::SendFailed, "abc")));
    // Both the length byte and all 15 name bytes are zeroed, so padding stays zero and only the
    // missing name is left to refuse.
    QByteArray noName = bytes(encodeReply(frameReply()));
    noName[int(layout::NAME_LENGTH)] = 0;
    noName.replace(int(layout::NAME), int(MAX_NAME_BYTES), QByteArray(int(MAX_NAME_BYTES), '\0'));
    QByteArray errorKind = error;
    QTest::newRow("end with a byte more")
        << bytes(encodeReply(Reply{})) + '\0' << "has 6 bytes, not 7";
    // The "abc" error is 27 bytes; one byte more or less than its text length says is a size
    // error, not a longer or shorter text.
    QTest::newRow("error text longer than said") << error + 'd' << "has 27 bytes, not 28";
    QTest::newRow("error text shorter than said") << error.chopped(1) << "has 27 bytes, not 26";
    errorKind[int(layout::ERROR_KIND)] = 0;
    QTest::newRow("error kind 0") << errorKind << "unknown error kind 0";
    // NoSlot is the last error kind, so NoSlot + 1 (10) is the first value outside the range, and
    // 0 is refused too.
    errorKind[int(layout::ERROR_KIND)] = std::uint8_t(ErrorKind::NoSlot) + 1;
    QTest::newRow("error kind past the last") << errorKind << "unknown error kind 10";
    QTest::newRow("frame of no interface") << noName << "no interface";
    QTest::newRow("frame with a byte less")
        << bytes(encodeReply(frameReply())).chopped(1) << "has 192 bytes";
    // A bare 6-byte header with version 3 and kind 6: reply kinds end at 5, the answered kind.
    QTest::newRow("reply kind 6") << QByteArray::fromHex("030600000000") << "unknown kind 6";
    QTest::newRow("answered with a byte less")
        << bytes(encodeReply(answeredReply({10, 0, 0, 1}))).chopped(1) << "has 32 bytes, not 31";
    // An answered reply must carry the host's MAC. A zero probed address is refused with "no
    // host's address".
    QTest::newRow("answered for 0.0.0.0")
        << bytes(encodeReply(answeredReply({0, 0, 0, 0}))) << "no host's address";
}

void tst_captureprotocol::malformedReply() {
    QFETCH(QByteArray, message);
    QFETCH(QString, reason);

    std::string why;
    QVERIFY(!decodeReply(data(message), std::size_t(message.size()), &why).has_value());
    QVERIFY2(QString::fromStdString(why).contains(reason), why.c_str());
}

void tst_captureprotocol::errorTextIsCut() {
    // The encoder cuts text to MAX_TEXT_BYTES instead of refusing it, so 300 bytes become a
    // message of the longest size.
    const std::vector<std::uint8_t> message =
        encodeReply(errorReply("eth0", ErrorKind::ReadFailed, std::string(300, 'y')));
    QCOMPARE(message.size(), layout::TEXT + MAX_TEXT_BYTES);
    const std::optional<Reply> decoded = decodeReply(message.data(), message.size());
    QVERIFY(decoded.has_value());
    QCOMPARE(decoded->text, std::string(MAX_TEXT_BYTES, 'y'));
}

void tst_captureprotocol::nameTooLongCannotBeEncoded() {
    // A 16-byte name cannot be encoded, and both encoders signal that with an empty vector, not a
    // cut name.
    QVERIFY(encodeRequest(discover("abcdefghijklmnop", 100)).empty());
    QVERIFY(encodeReply(errorReply("abcdefghijklmnop", ErrorKind::ReadFailed, "x")).empty());
}

void tst_captureprotocol::idOfAMalformedRequest_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<uint>("id");

    // Five bytes are fewer than the 6-byte header, so no id can be read and peekId gives 0.
    QTest::newRow("too short to carry one") << QByteArray::fromHex("0103aabbcc") << 0u;
    // Version 1 and kind 9 are both invalid, but bytes 2 to 5 still give 0xA1B2C3D4 little-endian.
    // peekId looks at nothing but those id bytes.
    QTest::newRow("unknown kind, id readable")
        << QByteArray::fromHex("0109d4c3b2a1") << 0xA1B2C3D4u;
    // A refused command code still has its id read back, so an error reply can name the request it
    // refuses.
    QTest::newRow("bad code") << commandWithCode(1) << 0xA1B2C3D4u;
}

void tst_captureprotocol::idOfAMalformedRequest() {
    QFETCH(QByteArray, message);
    QFETCH(uint, id);
    QCOMPARE(uint(peekId(data(message), std::size_t(message.size()))), id);
}

void tst_captureprotocol::otherVersionIsRefusedNamingBoth_data() {
    QTest::addColumn<bool>("request"); // else a reply
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("says");

    // The expected texts are built from PROTOCOL_VERSION, so the rows follow the version without
    // edits; the foreign version comes first in each.
    const int ours = PROTOCOL_VERSION;
    const QString request = QStringLiteral("the program speaks protocol version %1, this helper "
                                           "version %2");
    const QString reply = QStringLiteral("the capture helper speaks protocol version %1, this "
                                         "program version %2");
    // Versions both below and above ours are refused alike; neither older nor newer messages are
    // decoded.
    QTest::newRow("request of the release before")
        << true << ours - 1 << request.arg(ours - 1).arg(ours);
    QTest::newRow("request of a later release")
        << true << ours + 1 << request.arg(ours + 1).arg(ours);
    QTest::newRow("reply of the release before")
        << false << ours - 1 << reply.arg(ours - 1).arg(ours);
    QTest::newRow("reply of version 255") << false << 255 << reply.arg(255).arg(ours);
}

void tst_captureprotocol::otherVersionIsRefusedNamingBoth() {
    QFETCH(bool, request);
    QFETCH(int, version);
    QFETCH(QString, says);

    QByteArray message = request ? validCommand() : bytes(encodeReply(frameReply()));
    // otherVersion is checked only on replies. It must give nothing for a reply of our own version
    // and the foreign version for a patched one.
    if (!request) {
        // The program tells another version's reply from a malformed one.
        QVERIFY(!otherVersion(data(message), std::size_t(message.size())).has_value());
        QByteArray other = message;
        other[int(layout::VERSION)] = char(version);
        const auto seen = otherVersion(data(other), std::size_t(other.size()));
        QVERIFY(seen.has_value());
        QCOMPARE(int(*seen), version);
    }
    // The version byte is patched only after otherVersion is checked, so the unpatched message
    // served as the own-version case.
    message[int(layout::VERSION)] = char(version);
    std::string why;
    const bool decoded =
        request ? decodeRequest(data(message), std::size_t(message.size()), &why).has_value()
                : decodeReply(data(message), std::size_t(message.size()), &why).has_value();
    QVERIFY(!decoded);
    // Compared whole, not by containment, because the text is shown as is and must name both
    // versions exactly.
    QCOMPARE(QString::fromStdString(why), says);
}

void tst_captureprotocol::tableJudgesReplies_data() {
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("reply");
    QTest::addColumn<commandtable::Answer>("answer");

    using commandtable::Answer;
    // For discovery, Answer::Reply marks a card's record. Every other code, including the done
    // code and a second discovery, is ignored.
    QTest::newRow("discovery: a card's record")
        << int(CMD_DISCOVER) << int(CMD_DISCOVER_REPLY) << Answer::Reply;
    QTest::newRow("discovery: done is not a card")
        << int(CMD_DISCOVER) << int(REPLY_DONE) << Answer::Ignore;
    QTest::newRow("discovery: seven is not a card")
        << int(CMD_DISCOVER) << int(CMD_FACTORY_RESET) << Answer::Ignore;
    QTest::newRow("discovery: another discovery")
        << int(CMD_DISCOVER) << int(CMD_DISCOVER) << Answer::Ignore;
    // For the four commands, the done code and code 7 both end the exchange as Done, REPLY_REFUSED
    // ends it as Refused, and any other code gives Reply and the exchange goes on waiting.
    QTest::newRow("settings: done") << int(CMD_SET_NETWORK) << int(REPLY_DONE) << Answer::Done;
    QTest::newRow("settings: refused")
        << int(CMD_SET_NETWORK) << int(REPLY_REFUSED) << Answer::Refused;
    QTest::newRow("settings: seven is done")
        << int(CMD_SET_NETWORK) << int(CMD_FACTORY_RESET) << Answer::Done;
    QTest::newRow("settings: a discovery reply waits")
        << int(CMD_SET_NETWORK) << int(CMD_DISCOVER_REPLY) << Answer::Reply;
    QTest::newRow("settings: its own code echoed waits")
        << int(CMD_SET_NETWORK) << int(CMD_SET_NETWORK) << Answer::Reply;
    QTest::newRow("identity: done") << int(CMD_WRITE_IDENTITY) << int(REPLY_DONE) << Answer::Done;
    QTest::newRow("identity: seven is done")
        << int(CMD_WRITE_IDENTITY) << int(CMD_FACTORY_RESET) << Answer::Done;
    QTest::newRow("identity: code 8 waits") << int(CMD_WRITE_IDENTITY) << 8 << Answer::Reply;
    QTest::newRow("reboot: seven is done")
        << int(CMD_REBOOT) << int(CMD_FACTORY_RESET) << Answer::Done;
    QTest::newRow("reboot: refused") << int(CMD_REBOOT) << int(REPLY_REFUSED) << Answer::Refused;
    QTest::newRow("reboot: code 255 waits") << int(CMD_REBOOT) << 255 << Answer::Reply;
    // For factory reset, its own code 7 is also the done code seen after every command, so the
    // echo counts as Done.
    QTest::newRow("reset: its own code is done")
        << int(CMD_FACTORY_RESET) << int(CMD_FACTORY_RESET) << Answer::Done;
    QTest::newRow("reset: done") << int(CMD_FACTORY_RESET) << int(REPLY_DONE) << Answer::Done;
    QTest::newRow("reset: refused")
        << int(CMD_FACTORY_RESET) << int(REPLY_REFUSED) << Answer::Refused;
    QTest::newRow("reset: a discovery waits")
        << int(CMD_FACTORY_RESET) << int(CMD_DISCOVER) << Answer::Reply;
}

void tst_captureprotocol::tableJudgesReplies() {
    QFETCH(int, asked);
    QFETCH(int, reply);
    QFETCH(commandtable::Answer, answer);

    // A code the table lacks gives nullptr; each row's code must be in the table and the row found
    // must hold that same code.
    const commandtable::CommandInfo *info = commandtable::find(std::uint8_t(asked));
    QVERIFY(info != nullptr);
    QCOMPARE(int(info->code), asked);
    QCOMPARE(commandtable::answerOf(*info, std::uint8_t(reply)), answer);
}

void tst_captureprotocol::tableSaysWhoMayAnswer_data() {
    QTest::addColumn<int>("asked");
    QTest::addColumn<MacAddress>("source");
    QTest::addColumn<bool>("may");

    // The command goes to CARD; its request record writes WRITTEN into the MAC field.
    const MacAddress written{0x02, 0x5A, 0xC3, 0x90, 0x00, 0x99};
    const MacAddress other{0x02, 0x5A, 0xC3, 0x90, 0x00, 0x0B};
    // Discovery accepts any source. Reboot, settings and reset accept only the card asked, even
    // when the record's MAC field names another.
    QTest::newRow("discovery: any card") << int(CMD_DISCOVER) << other << true;
    QTest::newRow("reboot: the card asked") << int(CMD_REBOOT) << CARD << true;
    QTest::newRow("reboot: another card") << int(CMD_REBOOT) << other << false;
    QTest::newRow("reboot: the record's MAC field") << int(CMD_REBOOT) << written << false;
    QTest::newRow("settings: another card") << int(CMD_SET_NETWORK) << other << false;
    QTest::newRow("reset: another card") << int(CMD_FACTORY_RESET) << other << false;
    QTest::newRow("identity: the card asked") << int(CMD_WRITE_IDENTITY) << CARD << true;
    QTest::newRow("identity: the address written") << int(CMD_WRITE_IDENTITY) << written << true;
    QTest::newRow("identity: another card") << int(CMD_WRITE_IDENTITY) << other << false;
}

void tst_captureprotocol::tableSaysWhoMayAnswer() {
    QFETCH(int, asked);
    QFETCH(MacAddress, source);
    QFETCH(bool, may);

    const MacAddress written{0x02, 0x5A, 0xC3, 0x90, 0x00, 0x99};
    // Zero apart from the MAC field, so mayAnswer can take the written address from nowhere but
    // recordfield::MAC.
    RecordBytes sent{};
    std::copy(written.begin(), written.end(), sent.begin() + recordfield::MAC);
    const commandtable::CommandInfo *info = commandtable::find(std::uint8_t(asked));
    QVERIFY(info != nullptr);
    // CARD is passed as the command's destination, so `source` is judged against it and against
    // the MAC field of `sent`.
    QCOMPARE(commandtable::mayAnswer(*info, CARD, sent, source), may);
}

// The codec takes a command code exactly when the table has it as a command to one card,
// and its refusal names every code it takes.
void tst_captureprotocol::codecAcceptsTheTablesUnicastCodes() {
    // Every one of the 256 code values is tried, so a code added to the table but not to the
    // codec, or the reverse, fails here.
    int accepted = 0;
    for (int code = 0; code < 256; ++code) {
        const commandtable::CommandInfo *info = commandtable::find(std::uint8_t(code));
        // A code counts as unicast when the table has it and its answerer is not AnyCard;
        // discovery is in the table but excluded by that rule.
        const bool unicast = info != nullptr && info->answerer != commandtable::Answerer::AnyCard;
        const QByteArray message = bytes(encodeRequest(command(std::uint8_t(code))));
        std::string why;
        const bool decoded =
            decodeRequest(data(message), std::size_t(message.size()), &why).has_value();
        QVERIFY2(decoded == unicast, qPrintable(QString::number(code)));
        accepted += decoded ? 1 : 0;
        // Every refusal must name each unicast code from the table, so the reason lists what the
        // codec would have taken.
        for (const commandtable::CommandInfo &row : commandtable::COMMANDS) {
            if (!decoded && row.answerer != commandtable::Answerer::AnyCard)
                QVERIFY2(why.find(std::to_string(row.code)) != std::string::npos, why.c_str());
        }
    }
    // Four unicast codes (2, 5, 6 and 7) are accepted, matching the command rows of
    // requestRoundTrip.
    QCOMPARE(accepted, 4);
}

// QTEST_GUILESS_MAIN runs the slots without a GUI application, so the suite needs no display.
QTEST_GUILESS_MAIN(tst_captureprotocol)
#include "tst_captureprotocol.moc"
