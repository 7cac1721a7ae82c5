#pragma once
// The 178-byte Ethernet frame of the card protocol: built and read by explicit offsets,
// shared by the program, the capture helper and the card simulator. Plain C++.

#include "cardprotocol.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace cardframe {

// Frame offsets of the Ethernet header.
constexpr int DESTINATION = 0;
constexpr int SOURCE = 6;
constexpr int ETHERTYPE = 12;
static_assert(ETHERTYPE + 2 == CARD_HEADER_SIZE, "the record follows the EtherType");

// Destination, source, EtherType 0x44 0x44, then the record: always 178 bytes.
FrameBytes build(const MacAddress &destination, const MacAddress &source,
                 const RecordBytes &record);
// The record carried by a captured frame: only a frame of exactly 178 bytes is one.
std::optional<RecordBytes> read(const std::uint8_t *data, std::size_t length);
// The frame's sender and the record's command byte.
MacAddress sourceOf(const FrameBytes &frame);
std::uint8_t codeOf(const FrameBytes &frame);
// The record inside a frame.
RecordBytes recordOf(const FrameBytes &frame);

// "AA:BB:CC:DD:EE:FF", upper-case hexadecimal.
std::string macText(const MacAddress &mac);
// A card is its MAC address on one interface: "AA:BB:CC:DD:EE:FF%eth0". New cards share
// their factory address, so the interface tells two of them apart.
std::string cardKey(const MacAddress &mac, const std::string &interfaceName);

} // namespace cardframe
