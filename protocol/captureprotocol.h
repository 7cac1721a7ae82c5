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
// Replies:   Interface       header, name, mac (6)                          28 bytes
//            Frame           header, name, mac (6), record (164)           192 bytes
//            Error           header, name, error kind, text length, text   24..279 bytes
//            End             header                                          6 bytes

#include "cardprotocol.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace capture {

constexpr std::size_t MAX_MESSAGE = 512;
constexpr int MIN_DEADLINE_MS = 1, MAX_DEADLINE_MS = 10000;
// Version 2: a discovery's answer names each interface it went out on (Interface replies).
constexpr std::uint8_t PROTOCOL_VERSION = 2;
// An interface name is at most 15 bytes (the kernel's limit without its zero).
constexpr std::size_t MAX_NAME_BYTES = 15;
// An error's text is cut to this many bytes.
constexpr std::size_t MAX_TEXT_BYTES = 255;

enum class RequestKind : std::uint8_t { ListInterfaces = 1, Discover = 2, Command = 3 };

struct Request {
    RequestKind kind = RequestKind::ListInterfaces;
    std::uint32_t id = 0;         // echoed in every reply to this request
    std::string interfaceName;    // Discover: empty = every usable interface; Command: required
    std::uint32_t deadlineMs = 0; // Discover/Command: how long to collect replies (bounded)
    MacAddress destination{};     // Command
    std::uint8_t code = 0;        // Command: a unicast code of commandtable.h only
    RecordBytes record{};         // Command: the request record (its command byte is set to `code`)
};

enum class ReplyKind : std::uint8_t { Interface = 1, Frame = 2, Error = 3, End = 4 };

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
    MacAddress mac{};          // Interface: its address; Frame: the frame's source address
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
// a unicast code of commandtable.h, exact sizes); on failure they return no value and say why in
// *why (when non-null).
std::optional<Request> decodeRequest(const std::uint8_t *data, std::size_t size,
                                     std::string *why = nullptr);
std::optional<Reply> decodeReply(const std::uint8_t *data, std::size_t size,
                                 std::string *why = nullptr);

// Every message of every version starts with its version byte: an end that reads
// another version refuses the message and says so with both versions, e.g. "the capture
// helper speaks protocol version 2, this program version 1".
std::string versionMismatchText(std::uint8_t theirs, const std::string &sender,
                                const std::string &receiver);
// The version of a reply whose header (6 to 512 bytes, a reply kind) is of another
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

constexpr std::size_t MAC = AFTER_NAME;
constexpr std::size_t INTERFACE_SIZE = MAC + 6;
constexpr std::size_t REPLY_RECORD = INTERFACE_SIZE;
constexpr std::size_t FRAME_SIZE = REPLY_RECORD + CARD_RECORD_SIZE;
constexpr std::size_t ERROR_KIND = AFTER_NAME;
constexpr std::size_t TEXT_LENGTH = ERROR_KIND + 1;
constexpr std::size_t TEXT = TEXT_LENGTH + 1;
constexpr std::size_t END_SIZE = HEADER_SIZE;

static_assert(AFTER_NAME == 22, "the name field ends at byte 22");
static_assert(DISCOVER_SIZE == 26 && COMMAND_SIZE == 197, "request sizes");
static_assert(INTERFACE_SIZE == 28 && FRAME_SIZE == 192 && TEXT == 24, "reply sizes");
static_assert(TEXT + MAX_TEXT_BYTES <= MAX_MESSAGE && COMMAND_SIZE <= MAX_MESSAGE,
              "every message fits");
} // namespace layout

} // namespace capture
