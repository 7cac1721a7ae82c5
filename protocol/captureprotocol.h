#pragma once
// The messages between the program and its capture helper, one datagram each on a
// SOCK_SEQPACKET socket pair. The program asks (Request); the helper answers each
// request with any number of Interface, Frame and Error replies and always one End,
// all carrying the request's id. A discovery's answer starts, for each interface it
// goes out on, with that interface's Interface reply (then its errors and frames), so
// that one request both finds the interfaces and searches them. Plain C++: both sides
// use this one codec.
//
// Every message starts with the same header; the fields of each kind follow at fixed
// offsets, multi-byte numbers little-endian:
//   0 version (PROTOCOL_VERSION)  1 kind  2..5 id
//   name field (16 bytes): its length (0..15), then the name, zero-padded
// Requests:  ListInterfaces  header                                          6 bytes
//            Discover        header, name, deadline (4)                     26 bytes
//            Command         header, name, deadline, destination (6), code,
//                            record (164)                                  197 bytes
//            Probe           header, name, window (4), count (2), count IPv4
//                            addresses (4 each, in network order)     28 + 4*count bytes
// Replies:   Interface       header, name, mac (6)                          28 bytes
//            Frame           header, name, mac (6), record (164)           192 bytes
//            Error           header, name, error kind, text length, text   24..279 bytes
//            End             header                                          6 bytes
//            Answered        header, name, mac (6), IPv4 address (4)        32 bytes
// A Probe asks which of its addresses some host on the interface's segment answers ARP
// for. In the command table's terms (commandtable.h), it is not a card command but reads:
//   sends       one ARP probe for each address (RFC 5227: to broadcast, from the
//               interface's address, sender address 0.0.0.0), one a PROBE_GAP_US
//   who answers any host, for a probed address only
//   what passes an ARP reply or request naming a probed address as its sender's, or
//               another host's probe of one; addressed to the interface or to broadcast;
//               each address once, as an Answered reply (the claiming host's address)
//   ends        at its window, counted from its last probe
//   paced       as a discovery of its interface (pacing.h)

#include "cardprotocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace capture {

// The most addresses one Probe asks about, and the time between two of its ARP probes:
// the helper spreads them (1000 a second), so a Probe of n addresses sends for n ms,
// then waits its window.
constexpr std::size_t MAX_PROBE_ADDRESSES = 1024;
constexpr int PROBE_GAP_US = 1000;
// The largest message: a Probe of MAX_PROBE_ADDRESSES (see layout below).
constexpr std::size_t MAX_MESSAGE = 28 + 4 * MAX_PROBE_ADDRESSES;
constexpr int MIN_DEADLINE_MS = 1, MAX_DEADLINE_MS = 10000;
// Version 2: a discovery's answer names each interface it went out on (Interface replies).
// Version 3: the ARP probe (Probe, Answered).
constexpr std::uint8_t PROTOCOL_VERSION = 3;
// An interface name is at most 15 bytes (the kernel's limit without its zero).
constexpr std::size_t MAX_NAME_BYTES = 15;
// An error's text is cut to this many bytes.
constexpr std::size_t MAX_TEXT_BYTES = 255;

enum class RequestKind : std::uint8_t { ListInterfaces = 1, Discover = 2, Command = 3, Probe = 4 };

// An IPv4 address as its four bytes, in the order they are written ("10.0.0.1": 10 first).
using Ipv4Address = std::array<std::uint8_t, 4>;

struct Request {
    RequestKind kind = RequestKind::ListInterfaces;
    std::uint32_t id = 0;         // echoed in every reply to this request
    std::string interfaceName;    // Discover: empty = every usable interface; Command, Probe:
                                  // required
    std::uint32_t deadlineMs = 0; // Discover/Command/Probe: how long to collect replies
                                  // (bounded); a Probe's counts from its last ARP probe sent
    MacAddress destination{};     // Command
    std::uint8_t code = 0;        // Command: a unicast code of commandtable.h only
    RecordBytes record{};         // Command: the request record (its command byte is set to `code`)
    // Probe: 1 to MAX_PROBE_ADDRESSES addresses, each once, each one a host may have
    // (not 0.0.0.0, the limited broadcast, loopback or multicast).
    std::vector<Ipv4Address> addresses;
};

enum class ReplyKind : std::uint8_t { Interface = 1, Frame = 2, Error = 3, End = 4, Answered = 5 };

enum class ErrorKind : std::uint8_t {
    None = 0,
    BadRequest,
    NoSuchInterface,
    PermissionDenied,
    CaptureFailed,
    SendFailed,
    ReadFailed,
    InterfaceGone,
    // Nothing was sent: the program asked for more than the helper paces (at most 4
    // discoveries a second on each interface, 1000 commands a second in all).
    Busy,
    // Nothing was sent: every capture slot of the machine is held by a request of
    // another helper.
    NoSlot
};

struct Reply {
    ReplyKind kind = ReplyKind::End;
    std::uint32_t id = 0;
    std::string interfaceName; // Interface, Frame, Error (may be empty for a request-wide error)
    MacAddress mac{};          // Interface: its address; Frame: the frame's source address;
                               // Answered: the Ethernet address of the host that claimed it
    Ipv4Address address{};     // Answered: the probed address
    RecordBytes record{};      // Frame: the 164-byte record as received
    ErrorKind error = ErrorKind::None; // Error
    std::string text; // Error: a readable reason with the capture library's words (bounded)
};

// The bytes of one message: a Command's record goes with its command byte set to `code`,
// an Error's text is cut to MAX_TEXT_BYTES, and values a decoder refuses are encoded as
// given, except a name over 15 bytes: then the result is empty (never send that: an
// empty message reads as the channel closing).
std::vector<std::uint8_t> encodeRequest(const Request &);
std::vector<std::uint8_t> encodeReply(const Reply &);

// Decoders check everything (length, kind, name length <= 15 bytes and no NUL/'/', deadline range,
// a unicast code of commandtable.h, a Probe's count and addresses, exact sizes); on failure they
// return no value and say why in *why (when non-null).
std::optional<Request> decodeRequest(const std::uint8_t *data, std::size_t size,
                                     std::string *why = nullptr);
std::optional<Reply> decodeReply(const std::uint8_t *data, std::size_t size,
                                 std::string *why = nullptr);

// Every message of every version starts with its version byte: an end that reads
// another version refuses the message and says so with both versions, e.g. "the capture
// helper speaks protocol version 2, this program version 1".
std::string versionMismatchText(std::uint8_t theirs, const std::string &sender,
                                const std::string &receiver);
// The version of a reply whose header (6 to MAX_MESSAGE bytes, a reply kind) is of another
// version than this end's PROTOCOL_VERSION; nothing for any other message.
std::optional<std::uint8_t> otherVersion(const std::uint8_t *data, std::size_t size);

// The id of a message that may be malformed, for the error reply to it: 0 when the
// message is too short to carry one.
std::uint32_t peekId(const std::uint8_t *data, std::size_t size);

// True for a name the kernel could give an interface: 1..15 bytes, not "." or "..",
// without NUL, '/', ':' or white space.
bool isValidInterfaceName(const std::string &name);

// Byte offsets and sizes, for the codec and for tests that build messages by hand.
namespace layout {
constexpr std::size_t VERSION = 0;
constexpr std::size_t KIND = 1;
constexpr std::size_t ID = 2;
constexpr std::size_t HEADER_SIZE = 6;
constexpr std::size_t NAME_LENGTH = HEADER_SIZE;
constexpr std::size_t NAME = NAME_LENGTH + 1;
constexpr std::size_t NAME_FIELD_SIZE = 1 + MAX_NAME_BYTES;
constexpr std::size_t AFTER_NAME = HEADER_SIZE + NAME_FIELD_SIZE;

constexpr std::size_t LIST_SIZE = HEADER_SIZE;
constexpr std::size_t DEADLINE = AFTER_NAME;
constexpr std::size_t DISCOVER_SIZE = DEADLINE + 4;
constexpr std::size_t DESTINATION = DISCOVER_SIZE;
constexpr std::size_t CODE = DESTINATION + 6;
constexpr std::size_t REQUEST_RECORD = CODE + 1;
constexpr std::size_t COMMAND_SIZE = REQUEST_RECORD + CARD_RECORD_SIZE;
constexpr std::size_t PROBE_COUNT = DISCOVER_SIZE; // 2 bytes, little-endian
constexpr std::size_t PROBE_ADDRESSES = PROBE_COUNT + 2;
constexpr std::size_t probeSize(std::size_t count) {
    return PROBE_ADDRESSES + 4 * count;
}

constexpr std::size_t MAC = AFTER_NAME;
constexpr std::size_t INTERFACE_SIZE = MAC + 6;
constexpr std::size_t REPLY_RECORD = INTERFACE_SIZE;
constexpr std::size_t FRAME_SIZE = REPLY_RECORD + CARD_RECORD_SIZE;
constexpr std::size_t ERROR_KIND = AFTER_NAME;
constexpr std::size_t TEXT_LENGTH = ERROR_KIND + 1;
constexpr std::size_t TEXT = TEXT_LENGTH + 1;
constexpr std::size_t END_SIZE = HEADER_SIZE;
constexpr std::size_t ANSWERED_ADDRESS = MAC + 6;
constexpr std::size_t ANSWERED_SIZE = ANSWERED_ADDRESS + 4;

static_assert(AFTER_NAME == 22, "the name field ends at byte 22");
static_assert(DISCOVER_SIZE == 26 && COMMAND_SIZE == 197, "request sizes");
static_assert(INTERFACE_SIZE == 28 && FRAME_SIZE == 192 && TEXT == 24, "reply sizes");
static_assert(PROBE_ADDRESSES == 28 && ANSWERED_SIZE == 32, "probe sizes");
static_assert(TEXT + MAX_TEXT_BYTES <= MAX_MESSAGE && COMMAND_SIZE <= MAX_MESSAGE &&
                  probeSize(MAX_PROBE_ADDRESSES) == MAX_MESSAGE,
              "every message fits");
} // namespace layout

} // namespace capture
