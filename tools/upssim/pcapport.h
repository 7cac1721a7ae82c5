#pragma once
// One network interface seen through libpcap: a capture of the card frames (EtherType
// 0x4444) arriving on it, never the frames this process sends, and a way to send
// frames out of it.

#include <pcap/pcap.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class PcapPort {
public:
    enum class SendResult {
        Sent,
        Busy,   // the kernel has no room right now; try again a little later
        Failed, // see lastError()
    };
    // A captured frame: its captured bytes and its length on the wire.
    using FrameHandler =
        std::function<void(const std::uint8_t *data, std::size_t captured, std::size_t length)>;

    // Opens the interface for capturing card frames: snapshot 256 bytes, promiscuous,
    // immediate delivery, 16 MiB buffer, incoming frames only, filter
    // "ether proto 0x4444", non-blocking. Returns the reason when it cannot.
    std::optional<std::string> openCapture(const std::string &interfaceName);
    // Opens the interface only to send frames. Returns the reason when it cannot.
    std::optional<std::string> openForSending(const std::string &interfaceName);

    // The descriptor that becomes readable when frames have arrived; -1 before opening.
    int selectableFd() const;
    // Hands the frames captured so far to `onFrame`. Returns the reason on a read error.
    std::optional<std::string> readPending(const FrameHandler &onFrame);
    SendResult send(const std::uint8_t *data, std::size_t length);
    const std::string &lastError() const { return m_lastError; }

private:
    struct Closer {
        void operator()(pcap_t *handle) const { pcap_close(handle); }
    };
    std::optional<std::string> create(const std::string &interfaceName);
    std::optional<std::string> activate(const std::string &interfaceName);

    std::unique_ptr<pcap_t, Closer> m_handle;
    std::string m_lastError;
};
