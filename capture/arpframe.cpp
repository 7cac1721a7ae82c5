/*
 * Builds and reads Ethernet ARP frames at fixed byte offsets, with every 16-bit field in network
 * order. probe makes a broadcast request from the sender's MAC for a target address, leaving the
 * sender address zero. claimOf reads a received frame and reports which MAC holds which IPv4
 * address. It refuses frames that are malformed, sent by this interface, sent from a group address
 * or whose ARP sender differs from the Ethernet source.
 */
#include "arpframe.h"

#include <algorithm>

namespace arpframe {
namespace {

// Offsets in the frame: Ethernet header, then the ARP packet.
constexpr std::size_t DESTINATION = 0, SOURCE = 6, ETHERTYPE = 12;
constexpr std::size_t HARDWARE = 14, PROTOCOL = 16, HARDWARE_LENGTH = 18, PROTOCOL_LENGTH = 19,
                      OPERATION = 20, SENDER_MAC = 22, SENDER_IP = 28, TARGET_MAC = 32,
                      TARGET_IP = 38;
// The target's MAC stays zero in a probe (the frame starts zero-filled): it is only a place.
static_assert(TARGET_MAC + 6 == TARGET_IP, "the target's MAC comes just before its address");
constexpr std::uint16_t ETHERTYPE_ARP = 0x0806, ETHERTYPE_IPV4 = 0x0800;
constexpr std::uint16_t HARDWARE_ETHERNET = 1, REQUEST = 1, REPLY = 2;

// Writes the high byte first, so 0x0806 becomes 0x08, 0x06.
void put16(Frame &frame, std::size_t offset, std::uint16_t value) {
    frame[offset] = std::uint8_t(value >> 8);
    frame[offset + 1] = std::uint8_t(value);
}

std::uint16_t get16(const std::uint8_t *data, std::size_t offset) {
    return std::uint16_t(data[offset] << 8 | data[offset + 1]);
}

template <std::size_t N>
std::array<std::uint8_t, N> get(const std::uint8_t *data, std::size_t offset) {
    std::array<std::uint8_t, N> bytes{};
    std::copy_n(data + offset, N, bytes.begin());
    return bytes;
}

} // namespace

// Frame{} starts zero-filled, so every field not set below is zero.
Frame probe(const MacAddress &sender, const capture::Ipv4Address &target) {
    Frame frame{};
    std::fill_n(frame.begin() + DESTINATION, 6, 0xFF);
    std::copy(sender.begin(), sender.end(), frame.begin() + SOURCE);
    put16(frame, ETHERTYPE, ETHERTYPE_ARP);
    put16(frame, HARDWARE, HARDWARE_ETHERNET);
    put16(frame, PROTOCOL, ETHERTYPE_IPV4);
    frame[HARDWARE_LENGTH] = 6;
    frame[PROTOCOL_LENGTH] = 4;
    put16(frame, OPERATION, REQUEST);
    std::copy(sender.begin(), sender.end(), frame.begin() + SENDER_MAC);
    // Sender address (28..31) and target Ethernet address (32..37) stay zero.
    std::copy(target.begin(), target.end(), frame.begin() + TARGET_IP);
    return frame;
}

std::optional<Claim> claimOf(const std::uint8_t *data, std::size_t size, const MacAddress &own) {
    // The size is checked before any field is read, and only Ethernet/IPv4 ARP with 6-byte and
    // 4-byte address lengths passes.
    if (data == nullptr || size < ARP_SIZE || get16(data, ETHERTYPE) != ETHERTYPE_ARP ||
        get16(data, HARDWARE) != HARDWARE_ETHERNET || get16(data, PROTOCOL) != ETHERTYPE_IPV4 ||
        data[HARDWARE_LENGTH] != 6 || data[PROTOCOL_LENGTH] != 4)
        return std::nullopt;
    const std::uint16_t operation = get16(data, OPERATION);
    if (operation != REQUEST && operation != REPLY)
        return std::nullopt;
    Claim claim;
    claim.mac = get<6>(data, SENDER_MAC);
    // The low bit of the first byte marks a group address (for example 01:00:5E:…), which no
    // single host can claim.
    if (claim.mac == own || (claim.mac[0] & 0x01) != 0 || claim.mac != get<6>(data, SOURCE))
        return std::nullopt;
    claim.address = get<4>(data, SENDER_IP);
    // Another host's probe (RFC 5227): it wants the target address, which counts as taken.
    if (claim.address == capture::Ipv4Address{} && operation == REQUEST)
        claim.address = get<4>(data, TARGET_IP);
    // A reply with a zero sender address is not rewritten above, so it is dropped here, as is a
    // request whose sender and target addresses are both zero.
    if (claim.address == capture::Ipv4Address{})
        return std::nullopt;
    return claim;
}

} // namespace arpframe
