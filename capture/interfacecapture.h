#pragma once
// One open capture on one interface: card frames that came in from the wire, and the
// way out for the frames the helper builds. Opened once and kept while the interface
// exists.

#include "captureprotocol.h"

#include <memory>
#include <string>

struct pcap;

class InterfaceCapture {
public:
    struct Opened;
    // Opens, filters and sets nonblocking mode; on failure the error says which call
    // failed, in the capture library's words.
    // `mac` is the interface's address now: the frames addressed to it (or to every
    // host) are the ones the helper may pass on.
    static Opened open(const std::string &name, unsigned index, const MacAddress &mac);
    ~InterfaceCapture();
    InterfaceCapture(const InterfaceCapture &) = delete;
    InterfaceCapture &operator=(const InterfaceCapture &) = delete;

    enum class Read { Frame, Empty, Failed };
    // The next waiting card frame: 178 bytes, the card EtherType (others are skipped);
    // Empty when none is waiting, Failed on a read error (see error()).
    Read next(FrameBytes &frame);
    // Throws away what is waiting; false on a read error.
    bool drain();
    bool send(const FrameBytes &frame);

    int fd() const { return m_fd; }
    unsigned index() const { return m_index; }
    const MacAddress &mac() const { return m_mac; }
    const std::string &error() const { return m_error; }

private:
    InterfaceCapture(pcap *handle, unsigned index, const MacAddress &mac)
        : m_handle(handle), m_index(index), m_mac(mac) {}
    // Direction, filter, nonblocking mode and the descriptor to wait on.
    bool configure();
    bool fail(const char *call);

    pcap *m_handle = nullptr;
    unsigned m_index = 0;
    MacAddress m_mac{};
    int m_fd = -1;
    std::string m_error;
};

struct InterfaceCapture::Opened {
    std::unique_ptr<InterfaceCapture> capture;
    capture::ErrorKind error = capture::ErrorKind::None;
    std::string text;
};
