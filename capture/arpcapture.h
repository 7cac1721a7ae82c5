#pragma once
// One capture of ARP frames on one interface, open for one address probe: the frames
// that came in from the wire (its own filter: ARP only), and the way out for the probes
// the helper builds (arpframe.h). Not promiscuous: what reaches it is what the interface
// takes in anyway.

#include "arpframe.h"
#include "captureprotocol.h"

#include <memory>
#include <optional>
#include <string>

struct pcap;

class ArpCapture {
public:
    struct Opened;
    // Opens, filters and sets nonblocking mode; on failure the error says which call
    // failed, in the capture library's words. `mac` is the interface's address.
    static Opened open(const std::string &name, const MacAddress &mac);
    ~ArpCapture();
    ArpCapture(const ArpCapture &) = delete;
    ArpCapture &operator=(const ArpCapture &) = delete;

    enum class Read { Claim, Empty, Failed };
    // The next waiting frame that claims an address (frames addressed to this interface
    // or to every host only); Empty when none is waiting, Failed on a read error.
    Read next(arpframe::Claim &claim);
    bool send(const arpframe::Frame &frame);

    int fd() const { return m_fd; }
    const std::string &error() const { return m_error; }

private:
    ArpCapture(pcap *handle, const MacAddress &mac) : m_handle(handle), m_mac(mac) {}
    bool configure();
    bool fail(const char *call);

    pcap *m_handle = nullptr;
    MacAddress m_mac{};
    int m_fd = -1;
    std::string m_error;
};

struct ArpCapture::Opened {
    std::unique_ptr<ArpCapture> capture;
    capture::ErrorKind error = capture::ErrorKind::None;
    std::string text;
};
