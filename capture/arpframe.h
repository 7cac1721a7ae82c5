#pragma once
// The ARP frames of an address probe: the helper's own requests (RFC 5227's probe: who
// has this address, asked with the sender address 0.0.0.0, so that no host's table
// learns anything from it), and what a frame that came in says about who holds an
// address.

#include "captureprotocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace arpframe {

// An ARP request on Ethernet is 42 bytes; it goes out padded to Ethernet's least frame.
constexpr std::size_t FRAME_SIZE = 60;
constexpr std::size_t ARP_SIZE = 42;
using Frame = std::array<std::uint8_t, FRAME_SIZE>;

// The probe for `target` sent from `sender` (the interface's Ethernet address): to every
// host, ARP request, sender's Ethernet address, sender address 0.0.0.0, target Ethernet
// address zero, target address `target`; zero padding.
Frame probe(const MacAddress &sender, const capture::Ipv4Address &target);

// A host's claim on an address.
struct Claim {
    capture::Ipv4Address address{};
    MacAddress mac{};
};

// What an Ethernet ARP frame of `size` bytes (IPv4 over Ethernet, request or reply) says
// about who holds an address: a reply or a request names its sender address as the
// sender's; a probe of another host (sender address 0.0.0.0) claims its target address.
// Nothing for any other frame, one from `own` (the interface's address), or a sender
// Ethernet address that is a group address or differs from the frame's source.
std::optional<Claim> claimOf(const std::uint8_t *data, std::size_t size, const MacAddress &own);

} // namespace arpframe
