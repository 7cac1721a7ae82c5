/*
 * Builds and reads the byte messages of the capture protocol. Each encoder gets a zero-filled
 * buffer of its kind's size from start(), which writes the header and name field, then puts the
 * kind's own fields at their layout offsets. Each decoder checks the header first, then the exact
 * size for the kind (a Probe's size comes from its count), then the name, then the kind's own
 * fields. Any failure returns no value and writes the reason to *why through fail().
 */
#include "captureprotocol.h"

#include "commandtable.h"

#include <algorithm>

namespace capture {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace layout;

// Little-endian, lowest byte first: 0x01020304 at offset 2 becomes bytes 04 03 02 01 at 2..5. The
// caller's buffer must hold offset + 4 bytes.
void putU32(Bytes &out, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        out[offset + i] = std::uint8_t(value >> (8 * i));
}

// Low byte first: bytes 0x10 0x00 read as 16.
std::uint16_t getU16(const std::uint8_t *data, std::size_t offset) {
    return std::uint16_t(data[offset] | data[offset + 1] << 8);
}

// Reads in the same byte order putU32 writes, so an id survives encoding and decoding.
std::uint32_t getU32(const std::uint8_t *data, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t(data[offset + i]) << (8 * i);
    return value;
}

// A message of `size` zero bytes with its header and name field filled in; empty when
// the name does not fit.
Bytes start(std::size_t size, std::uint8_t kind, std::uint32_t id, const std::string &name) {
    // Only messages longer than NAME have a name field. For the 6-byte ListInterfaces and End the
    // name is ignored, whatever its length. An empty result means the name was too long, and the
    // encoders pass it on as failure.
    if (size > NAME && name.size() > MAX_NAME_BYTES)
        return {};
    // Zero-filling leaves the padding after the name at zero, which readName demands on the other
    // side.
    Bytes out(size, 0);
    out[VERSION] = PROTOCOL_VERSION;
    out[KIND] = kind;
    putU32(out, ID, id);
    if (size > NAME) {
        // The length fits one byte because it is at most 15 here.
        out[NAME_LENGTH] = std::uint8_t(name.size());
        std::copy(name.begin(), name.end(), out.begin() + NAME);
    }
    return out;
}

// Copies a fixed-size array into the message; the size checks before each call keep it inside the
// buffer.
template <std::size_t N>
void put(Bytes &out, std::size_t offset, const std::array<std::uint8_t, N> &bytes) {
    std::copy(bytes.begin(), bytes.end(), out.begin() + std::ptrdiff_t(offset));
}

// Reads N bytes from offset; decoders call it only after checkSize has proved the message long
// enough.
template <std::size_t N>
std::array<std::uint8_t, N> get(const std::uint8_t *data, std::size_t offset) {
    std::array<std::uint8_t, N> bytes{};
    std::copy_n(data + offset, N, bytes.begin());
    return bytes;
}

// Always returns false, so callers can write "return fail(...)". Where the function returns
// another type, its result is ignored.
bool fail(std::string *why, const std::string &reason) {
    if (why != nullptr)
        *why = reason;
    return false;
}

// The header of any message: its size within bounds and this end's version. `sender`
// and `receiver` name the two ends for the refusal of another version.
bool checkHeader(const std::uint8_t *data, std::size_t size, const char *sender,
                 const char *receiver, std::string *why) {
    // Checked before any byte is read, so data[VERSION] below exists.
    if (data == nullptr || size < HEADER_SIZE || size > MAX_MESSAGE)
        return fail(why, "a message of " + std::to_string(size) + " bytes (6 to " +
                             std::to_string(MAX_MESSAGE) + ")");
    // A message of another version is refused before its kind or size is looked at.
    if (data[VERSION] != PROTOCOL_VERSION)
        return fail(why, versionMismatchText(data[VERSION], sender, receiver));
    return true;
}

// Size 0 stands for an unknown kind.
bool checkSize(std::size_t size, std::size_t expected, std::uint8_t kind, std::string *why) {
    // The callers' size tables give 0 for kind 0 and for kinds past their end.
    if (expected == 0)
        return fail(why, "unknown kind " + std::to_string(kind));
    if (size != expected)
        return fail(why, "kind " + std::to_string(kind) + " has " + std::to_string(expected) +
                             " bytes, not " + std::to_string(size));
    return true;
}

bool readName(const std::uint8_t *data, bool required, std::string &name, std::string *why) {
    // The length byte sits at offset 6; checkSize has already made sure the message holds the
    // whole name field.
    const std::size_t length = data[NAME_LENGTH];
    if (length > MAX_NAME_BYTES)
        return fail(why, "an interface name of " + std::to_string(length) + " bytes (at most 15)");
    // Every byte from the name's end up to byte 22 must be zero, so one name has only one
    // encoding. For "eth0" (length 4), bytes 11..21 must be zero.
    if (std::any_of(data + NAME + length, data + NAME + MAX_NAME_BYTES,
                    [](std::uint8_t b) { return b != 0; }))
        return fail(why, "bytes after the interface name are not zero");
    name.assign(reinterpret_cast<const char *>(data + NAME), length);
    // An empty name fails only when a name is required; a non-empty one must pass
    // isValidInterfaceName.
    if (name.empty() ? required : !isValidInterfaceName(name))
        return fail(why, name.empty() ? "no interface named" : "not an interface name");
    return true;
}

std::string addressText(const Ipv4Address &address) {
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
           std::to_string(address[2]) + "." + std::to_string(address[3]);
}

// An address a host on a segment may have: not 0.0.0.0 (the probe's own sender address),
// loopback, multicast or the limited broadcast (no host answers ARP for those).
bool isHostAddress(const Ipv4Address &address) {
    return address != Ipv4Address{} && address[0] != 127 && address[0] < 224;
}

// A Probe's count and addresses (its size is checked): 1 to MAX_PROBE_ADDRESSES host
// addresses, none twice.
bool readAddresses(const std::uint8_t *data, std::vector<Ipv4Address> &addresses,
                   std::string *why) {
    // probeSizeOf has bounded the count, and checkSize has matched the size to it, so every
    // address read stays inside the message.
    const std::size_t count = getU16(data, PROBE_COUNT);
    addresses.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Ipv4Address address = get<4>(data, PROBE_ADDRESSES + 4 * i);
        if (!isHostAddress(address))
            return fail(why, "the address " + addressText(address) + " is no host's");
        addresses.push_back(address);
    }
    std::vector<Ipv4Address> sorted = addresses;
    std::sort(sorted.begin(), sorted.end());
    const auto twice = std::adjacent_find(sorted.begin(), sorted.end());
    if (twice != sorted.end())
        return fail(why, "the address " + addressText(*twice) + " is given twice");
    return true;
}

// A Probe's size, read count first: 0 (after a refusal) when the count is out of bounds
// or the message too short to hold one.
std::size_t probeSizeOf(const std::uint8_t *data, std::size_t size, std::string *why) {
    // The count field sits at bytes 26..27, so anything under 28 bytes cannot hold a count.
    if (size < PROBE_ADDRESSES) {
        fail(why, "kind 4 has at least " + std::to_string(PROBE_ADDRESSES) + " bytes, not " +
                      std::to_string(size));
        return 0;
    }
    const std::size_t count = getU16(data, PROBE_COUNT);
    // The 0 this returns is taken by decodeRequest as a refusal. A count of 3 gives 28 + 12 = 40
    // bytes.
    if (count == 0 || count > MAX_PROBE_ADDRESSES) {
        fail(why, "a probe of " + std::to_string(count) + " addresses (1 to " +
                      std::to_string(MAX_PROBE_ADDRESSES) + ")");
        return 0;
    }
    return probeSize(count);
}

} // namespace

// The range '\t'..'\r' covers tab, newline, vertical tab, form feed and carriage return.
bool isValidInterfaceName(const std::string &name) {
    if (name.empty() || name.size() > MAX_NAME_BYTES || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '\0' || c == '/' || c == ':' || c == ' ' || (c >= '\t' && c <= '\r');
    });
}

std::string versionMismatchText(std::uint8_t theirs, const std::string &sender,
                                const std::string &receiver) {
    return sender + " speaks protocol version " + std::to_string(theirs) + ", " + receiver +
           " version " + std::to_string(PROTOCOL_VERSION);
}

// This holds only for a header whose version byte differs from this end's and whose kind lies
// between Interface (1) and Answered (5).
std::optional<std::uint8_t> otherVersion(const std::uint8_t *data, std::size_t size) {
    // A header of another version: every version keeps the header and the kinds' numbers.
    if (data == nullptr || size < HEADER_SIZE || size > MAX_MESSAGE ||
        data[VERSION] == PROTOCOL_VERSION || data[KIND] < std::uint8_t(ReplyKind::Interface) ||
        data[KIND] > std::uint8_t(ReplyKind::Answered))
        return std::nullopt;
    return data[VERSION];
}

// A result of 0 does not tell a short message from one whose id is 0.
std::uint32_t peekId(const std::uint8_t *data, std::size_t size) {
    return data != nullptr && size >= HEADER_SIZE ? getU32(data, ID) : 0;
}

std::vector<std::uint8_t> encodeRequest(const Request &request) {
    const auto kind = std::uint8_t(request.kind);
    if (request.kind == RequestKind::Probe) {
        // A count the field cannot hold cannot be encoded.
        if (request.addresses.size() > 0xFFFF)
            return {};
        Bytes out =
            start(probeSize(request.addresses.size()), kind, request.id, request.interfaceName);
        if (out.empty())
            return out;
        // For a Probe the deadline field holds its window.
        putU32(out, DEADLINE, request.deadlineMs);
        // The count is written low byte first, as getU16 reads it.
        out[PROBE_COUNT] = std::uint8_t(request.addresses.size());
        out[PROBE_COUNT + 1] = std::uint8_t(request.addresses.size() >> 8);
        for (std::size_t i = 0; i < request.addresses.size(); ++i)
            put(out, PROBE_ADDRESSES + 4 * i, request.addresses[i]);
        return out;
    }
    // The table is indexed by kind value: slot 0 (no such kind) and ListInterfaces take 6 bytes,
    // Discover 26, Command 197. A kind past the table is also given 6 bytes.
    const std::size_t sizes[] = {LIST_SIZE, LIST_SIZE, DISCOVER_SIZE, COMMAND_SIZE};
    Bytes out = start(kind < 4 ? sizes[kind] : LIST_SIZE, kind, request.id, request.interfaceName);
    // The size decides which fields follow. Discover and Command carry the deadline, and only
    // Command carries the rest. An empty buffer from a too-long name gets none of them.
    if (out.size() >= DISCOVER_SIZE)
        putU32(out, DEADLINE, request.deadlineMs);
    if (out.size() == COMMAND_SIZE) {
        put(out, DESTINATION, request.destination);
        out[CODE] = request.code;
        put(out, REQUEST_RECORD, request.record);
        // This is written after the record is copied, so record and code always agree, which
        // decodeRequest checks.
        out[REQUEST_RECORD + recordfield::COMMAND] = request.code;
    }
    return out;
}

std::vector<std::uint8_t> encodeReply(const Reply &reply) {
    // The cut keeps the length within its one byte: a 300-byte text becomes 255, and the Error
    // message 24 + 255 = 279 bytes.
    const std::size_t text = std::min(reply.text.size(), MAX_TEXT_BYTES);
    // Indexed by kind value. Slot 0, End and any kind past the table all take 6 bytes.
    const std::size_t sizes[] = {END_SIZE,    INTERFACE_SIZE, FRAME_SIZE,
                                 TEXT + text, END_SIZE,       ANSWERED_SIZE};
    const auto kind = std::uint8_t(reply.kind);
    Bytes out = start(kind < 6 ? sizes[kind] : END_SIZE, kind, reply.id, reply.interfaceName);
    if (out.empty())
        return out;
    if (reply.kind == ReplyKind::Interface || reply.kind == ReplyKind::Frame ||
        reply.kind == ReplyKind::Answered)
        put(out, MAC, reply.mac);
    if (reply.kind == ReplyKind::Answered)
        put(out, ANSWERED_ADDRESS, reply.address);
    if (reply.kind == ReplyKind::Frame)
        put(out, REPLY_RECORD, reply.record);
    if (reply.kind == ReplyKind::Error) {
        out[ERROR_KIND] = std::uint8_t(reply.error);
        out[TEXT_LENGTH] = std::uint8_t(text);
        std::copy_n(reply.text.begin(), text, out.begin() + TEXT);
    }
    return out;
}

// Each refusal ends the decoding, so a Request is returned only when every check for its kind has
// passed.
std::optional<Request> decodeRequest(const std::uint8_t *data, std::size_t size, std::string *why) {
    if (!checkHeader(data, size, "the program", "this helper", why))
        return std::nullopt;
    Request request;
    const std::uint8_t kind = data[KIND];
    // The kind is cast before it is checked; checkSize below refuses values with no kind.
    request.kind = RequestKind(kind);
    request.id = getU32(data, ID);
    const bool probe = request.kind == RequestKind::Probe;
    // A Probe's size follows from its count, read (and bounded) first.
    const std::size_t probeBytes = probe ? probeSizeOf(data, size, why) : 0;
    if (probe && probeBytes == 0)
        return std::nullopt;
    // A kind of 0, or of 5 and above, maps to 0 and is refused as unknown.
    const std::size_t sizes[] = {0, LIST_SIZE, DISCOVER_SIZE, COMMAND_SIZE, probeBytes};
    if (!checkSize(size, kind < 5 ? sizes[kind] : 0, kind, why))
        return std::nullopt;
    // ListInterfaces has no name or deadline to read.
    if (request.kind == RequestKind::ListInterfaces)
        return request;

    const bool command = request.kind == RequestKind::Command;
    // Command and Probe need a name; Discover may leave it empty.
    if (!readName(data, command || probe, request.interfaceName, why))
        return std::nullopt;
    request.deadlineMs = getU32(data, DEADLINE);
    if (request.deadlineMs < std::uint32_t(MIN_DEADLINE_MS) ||
        request.deadlineMs > std::uint32_t(MAX_DEADLINE_MS)) {
        fail(why, "a deadline of " + std::to_string(request.deadlineMs) + " ms (1 to 10000)");
        return std::nullopt;
    }
    if (probe)
        return readAddresses(data, request.addresses, why) ? std::optional<Request>(request)
                                                           : std::nullopt;
    // A Discover has no further fields.
    if (!command)
        return request;
    request.destination = get<6>(data, DESTINATION);
    request.code = data[CODE];
    request.record = get<CARD_RECORD_SIZE>(data, REQUEST_RECORD);
    const std::uint8_t code = request.code;
    // The checks run in order and the first one that fails gives the reason. Only the final branch
    // returns the request; every other branch falls through to no value.
    if (!commandtable::isUnicastCommand(code))
        fail(why, "command code " + std::to_string(code) + " (only " +
                      commandtable::unicastCodesText() + ")");
    else if (request.record[recordfield::COMMAND] != code)
        fail(why, "the record's command byte is not the code");
    else if ((request.destination[0] & 0x01) != 0)
        fail(why, "a command goes to one card, not to a group address");
    else
        return request;
    return std::nullopt;
}

// Every refusal returns no value with its reason in *why.
std::optional<Reply> decodeReply(const std::uint8_t *data, std::size_t size, std::string *why) {
    if (!checkHeader(data, size, "the capture helper", "this program", why))
        return std::nullopt;
    Reply reply;
    const std::uint8_t kind = data[KIND];
    reply.kind = ReplyKind(kind);
    reply.id = getU32(data, ID);
    // The text length byte exists only from byte 23 on. For shorter messages it counts as 0, so an
    // Error then expects 24 bytes and the size check refuses it.
    const std::size_t text = size > TEXT_LENGTH ? data[TEXT_LENGTH] : 0;
    const std::size_t sizes[] = {0,           INTERFACE_SIZE, FRAME_SIZE,
                                 TEXT + text, END_SIZE,       ANSWERED_SIZE};
    if (!checkSize(size, kind < 6 ? sizes[kind] : 0, kind, why))
        return std::nullopt;
    if (reply.kind == ReplyKind::End)
        return reply;
    // An Error may name no interface when it covers the whole request; every other kind needs a
    // name.
    if (!readName(data, reply.kind != ReplyKind::Error, reply.interfaceName, why))
        return std::nullopt;
    if (reply.kind == ReplyKind::Error) {
        const std::uint8_t error = data[ERROR_KIND];
        // 0 (None) and any value past NoSlot are not error kinds.
        if (error == 0 || error > std::uint8_t(ErrorKind::NoSlot)) {
            fail(why, "unknown error kind " + std::to_string(error));
            return std::nullopt;
        }
        reply.error = ErrorKind(error);
        // The text's bytes are taken as they are, without further checks.
        reply.text.assign(reinterpret_cast<const char *>(data + TEXT), text);
        return reply;
    }
    reply.mac = get<6>(data, MAC);
    if (reply.kind == ReplyKind::Frame)
        reply.record = get<CARD_RECORD_SIZE>(data, REPLY_RECORD);
    if (reply.kind == ReplyKind::Answered) {
        reply.address = get<4>(data, ANSWERED_ADDRESS);
        // An Answered address is held to the same host-address rule as a Probe's addresses.
        if (!isHostAddress(reply.address)) {
            fail(why, "an answer for " + addressText(reply.address) + ", no host's address");
            return std::nullopt;
        }
    }
    return reply;
}

} // namespace capture
