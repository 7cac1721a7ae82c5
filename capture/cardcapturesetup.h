#pragma once
// The capture of card frames as the helper and the card simulator both open it: the
// options set before activation, and the filter and mode set after it. Plain C++ and
// the capture library only (a small static library of its own: the link and the window
// never link the capture library).

#include <pcap/pcap.h>

#include <optional>
#include <string>

namespace cardcapture {

struct Options {
    int snapshotLength = 256;
    int bufferBytes = 2 * 1024 * 1024;
    // Off for the helper (it wants only frames addressed to its interface); on for the
    // simulator, which answers for the card addresses it plays.
    bool promiscuous = false;
    int readTimeoutMs = 0; // 0: the library's default
};

// Sets the options of a created, not yet activated capture; immediate delivery always.
void prepare(pcap_t *handle, const Options &options);

// After activation: incoming frames only, the card EtherType only, nonblocking mode, and
// a descriptor to wait on. The failing call and the library's text when one fails.
std::optional<std::string> configure(pcap_t *handle);

} // namespace cardcapture
