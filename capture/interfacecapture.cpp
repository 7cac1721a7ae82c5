#include "interfacecapture.h"

#include "cardcapturesetup.h"

#include <pcap/pcap.h>

#include <algorithm>

namespace {

// Frames are 178 bytes: a small snapshot keeps each ring slot small, so the buffer
// holds thousands of replies (4096 cards answering one discovery at once are all
// listed: bench/link_bench.sh). The buffer is kernel memory a group member can have
// the helper hold on every interface: it stays at 2 MiB.
constexpr int SNAPSHOT_LENGTH = 256;
constexpr int CAPTURE_BUFFER_BYTES = 2 * 1024 * 1024;
constexpr int ETHERTYPE = 12; // frame offset

capture::ErrorKind kindOfActivation(int status) {
    switch (status) {
    case PCAP_ERROR_PERM_DENIED:
        return capture::ErrorKind::PermissionDenied;
    case PCAP_ERROR_NO_SUCH_DEVICE:
        return capture::ErrorKind::NoSuchInterface;
    default:
        return capture::ErrorKind::CaptureFailed;
    }
}

} // namespace

InterfaceCapture::Opened InterfaceCapture::open(const std::string &name, unsigned index,
                                                const MacAddress &mac) {
    Opened opened;
    char text[PCAP_ERRBUF_SIZE] = {};
    pcap_t *handle = pcap_create(name.c_str(), text);
    if (handle == nullptr) {
        opened.error = capture::ErrorKind::CaptureFailed;
        opened.text = std::string("pcap_create: ") + text;
        return opened;
    }
    std::unique_ptr<InterfaceCapture> capture(new InterfaceCapture(handle, index, mac));
    // Not promiscuous: the frames of other hosts on the segment are not the helper's.
    cardcapture::Options options;
    options.snapshotLength = SNAPSHOT_LENGTH;
    options.bufferBytes = CAPTURE_BUFFER_BYTES;
    options.promiscuous = false;
    cardcapture::prepare(handle, options);
    const int status = pcap_activate(handle);
    if (status < 0) {
        const std::string reason = pcap_geterr(handle);
        opened.error = kindOfActivation(status);
        opened.text =
            "pcap_activate: " + (reason.empty() ? std::string(pcap_statustostr(status)) : reason);
        return opened;
    }
    // Card frames are Ethernet frames: a capture of any other link type (a name taken
    // over by another kind of interface since it was checked) is not a usable interface.
    if (const int linkType = pcap_datalink(handle); linkType != DLT_EN10MB) {
        const char *name = pcap_datalink_val_to_name(linkType);
        opened.error = capture::ErrorKind::NoSuchInterface;
        opened.text = "not an Ethernet capture (link type " +
                      (name != nullptr ? std::string(name) : std::to_string(linkType)) + ")";
        return opened;
    }
    if (!capture->configure()) {
        opened.error = capture::ErrorKind::CaptureFailed;
        opened.text = capture->m_error;
        return opened;
    }
    opened.capture = std::move(capture);
    return opened;
}

bool InterfaceCapture::configure() {
    if (std::optional<std::string> error = cardcapture::configure(m_handle)) {
        m_error = *error;
        return false;
    }
    m_fd = pcap_get_selectable_fd(m_handle);
    return true;
}

InterfaceCapture::~InterfaceCapture() {
    pcap_close(m_handle);
}

bool InterfaceCapture::fail(const char *call) {
    m_error = std::string(call) + ": " + pcap_geterr(m_handle);
    return false;
}

InterfaceCapture::Read InterfaceCapture::next(FrameBytes &frame) {
    for (;;) {
        pcap_pkthdr *header = nullptr;
        const u_char *data = nullptr;
        const int rc = pcap_next_ex(m_handle, &header, &data);
        if (rc == 0)
            return Read::Empty;
        if (rc < 0) {
            fail("pcap_next_ex");
            return Read::Failed;
        }
        // The filter lets only the card EtherType through; the bytes are checked again.
        if (header->caplen == header->len && header->caplen == std::size_t(CARD_FRAME_SIZE) &&
            data[ETHERTYPE] == std::uint8_t(CARD_ETHERTYPE >> 8) &&
            data[ETHERTYPE + 1] == std::uint8_t(CARD_ETHERTYPE)) {
            std::copy_n(data, frame.size(), frame.begin());
            return Read::Frame;
        }
    }
}

bool InterfaceCapture::drain() {
    FrameBytes frame;
    Read read;
    while ((read = next(frame)) == Read::Frame) {
    }
    return read == Read::Empty;
}

bool InterfaceCapture::send(const FrameBytes &frame) {
    return pcap_sendpacket(m_handle, frame.data(), int(frame.size())) == 0 ||
           fail("pcap_sendpacket");
}
