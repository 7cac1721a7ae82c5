#pragma once
// The card protocol's fixed numbers: the 164-byte record, the 178-byte Ethernet frame
// around it, the command and reply codes and the record's field offsets. Plain C++,
// shared by the program, the capture helper and the card simulator.

#include <array>
#include <cstdint>

constexpr int CARD_RECORD_SIZE = 164;
constexpr int CARD_HEADER_SIZE = 14;
constexpr int CARD_FRAME_SIZE = CARD_HEADER_SIZE + CARD_RECORD_SIZE;
constexpr std::uint16_t CARD_ETHERTYPE = 0x4444;
static_assert(CARD_FRAME_SIZE == 178, "a card frame is 178 bytes");

// Command and reply codes, carried in the record's command byte.
enum : std::uint8_t {
    CMD_DISCOVER = 0,
    CMD_DISCOVER_REPLY = 1,
    CMD_SET_NETWORK = 2,
    REPLY_DONE = 3,
    REPLY_REFUSED = 4,
    CMD_WRITE_IDENTITY = 5,
    CMD_REBOOT = 6,
    CMD_FACTORY_RESET = 7,
};

// Field offsets within the record; the frame offset of a byte is 14 + its record offset.
namespace recordfield {
constexpr int TEXT_SIZE = 32;
constexpr int SERIAL_NUMBER = 0;
constexpr int FIRMWARE_VERSION = 32;
constexpr int MAC = 64;
constexpr int IP = 72;
constexpr int MASK = 76;
constexpr int GATEWAY = 80;
constexpr int DHCP_DISABLED = 92;
constexpr int USER = 96;
constexpr int PASSWORD = 128;
constexpr int PASSWORD_PROTECTED = 160;
constexpr int COMMAND = 161;
// The settings dialog writes at most this many bytes of user name and password.
constexpr int CREDENTIAL_MAX = 12;
static_assert(FIRMWARE_VERSION == SERIAL_NUMBER + TEXT_SIZE, "firmware follows the serial");
static_assert(MAC == FIRMWARE_VERSION + TEXT_SIZE, "MAC follows the firmware text");
static_assert(PASSWORD == USER + TEXT_SIZE, "password follows the user name");
static_assert(PASSWORD_PROTECTED == PASSWORD + TEXT_SIZE, "flag follows the password");
static_assert(COMMAND + 3 == CARD_RECORD_SIZE, "two reserved bytes close the record");
} // namespace recordfield

using RecordBytes = std::array<std::uint8_t, CARD_RECORD_SIZE>;
using FrameBytes = std::array<std::uint8_t, CARD_FRAME_SIZE>;
using MacAddress = std::array<std::uint8_t, 6>;
