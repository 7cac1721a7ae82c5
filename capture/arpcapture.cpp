/*
 * Opens a pcap capture on one interface for an ARP address probe and serves it to a poll loop.
 * open creates the handle, prepares it with a small snapshot and buffer and no promiscuous mode,
 * activates it, checks for an Ethernet link, then configure sets inbound-only direction, the "arp"
 * filter, nonblocking reads and the selectable descriptor. Callers poll fd() and call next() until
 * Empty, and send() puts out probe frames. Every failure leaves "call: library message" in m_error
 * through fail. The destructor closes the handle, so an early return from open releases it with
 * the discarded object.
 */
#include "arpcapture.h"

#include "cardcapturesetup.h"

#include <pcap/pcap.h>

#include <algorithm>

namespace {

// ARP frames are small; a probe of 1024 addresses may bring as many answers (and a
// host's answers can come twice): a small buffer holds them all.
constexpr int SNAPSHOT_LENGTH = 128;
constexpr int CAPTURE_BUFFER_BYTES = 512 * 1024;
constexpr char FILTER[] = "arp";

// Only permission and missing-device statuses get their own kinds; every other negative status is
// CaptureFailed.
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

ArpCapture::Opened ArpCapture::open(const std::string &name, const MacAddress &mac) {
    Opened opened;
    char text[PCAP_ERRBUF_SIZE] = {};
    pcap_t *handle = pcap_create(name.c_str(), text);
    if (handle == nullptr) {
        opened.error = capture::ErrorKind::CaptureFailed;
        opened.text = std::string("pcap_create: ") + text;
        return opened;
    }
    // The object owns the handle from here on, so each failure return below closes it through the
    // destructor.
    std::unique_ptr<ArpCapture> capture(new ArpCapture(handle, mac));
    cardcapture::Options options;
    options.snapshotLength = SNAPSHOT_LENGTH;
    options.bufferBytes = CAPTURE_BUFFER_BYTES;
    options.promiscuous = false;
    cardcapture::prepare(handle, options);
    const int status = pcap_activate(handle);
    // Negative statuses are errors; positive warning statuses are accepted.
    if (status < 0) {
        const std::string reason = pcap_geterr(handle);
        opened.error = kindOfActivation(status);
        opened.text =
            "pcap_activate: " + (reason.empty() ? std::string(pcap_statustostr(status)) : reason);
        return opened;
    }
    // next() and arpframe read Ethernet header offsets, so any other link type is refused.
    if (pcap_datalink(handle) != DLT_EN10MB) {
        opened.error = capture::ErrorKind::NoSuchInterface;
        opened.text = "not an Ethernet capture";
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

bool ArpCapture::configure() {
    // Only what came in from the wire: the helper's own probes are not answers.
    if (pcap_setdirection(m_handle, PCAP_D_IN) != 0)
        return fail("pcap_setdirection");
    bpf_program program{};
    if (pcap_compile(m_handle, &program, FILTER, 1, PCAP_NETMASK_UNKNOWN) != 0)
        return fail("pcap_compile");
    const int filtered = pcap_setfilter(m_handle, &program);
    // The code is freed whatever setfilter returned, because pcap keeps its own copy of an
    // installed filter.
    pcap_freecode(&program);
    if (filtered != 0)
        return fail("pcap_setfilter");
    char text[PCAP_ERRBUF_SIZE] = {};
    if (pcap_setnonblock(m_handle, 1, text) != 0) {
        m_error = std::string("pcap_setnonblock: ") + text;
        return false;
    }
    m_fd = pcap_get_selectable_fd(m_handle);
    // fail always returns false, so this is true only for a valid descriptor.
    return m_fd >= 0 || fail("pcap_get_selectable_fd");
}

ArpCapture::~ArpCapture() {
    pcap_close(m_handle);
}

bool ArpCapture::fail(const char *call) {
    m_error = std::string(call) + ": " + pcap_geterr(m_handle);
    return false;
}

ArpCapture::Read ArpCapture::next(arpframe::Claim &claim) {
    const MacAddress broadcast{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (;;) {
        pcap_pkthdr *header = nullptr;
        const u_char *data = nullptr;
        const int rc = pcap_next_ex(m_handle, &header, &data);
        // In nonblocking mode 0 means nothing is waiting.
        if (rc == 0)
            return Read::Empty;
        if (rc < 0) {
            fail("pcap_next_ex");
            return Read::Failed;
        }
        // Addressed here or to every host (a frame for another host is not this
        // helper's to see), and a claim as arpframe.h reads it.
        if (header->caplen < arpframe::ARP_SIZE || header->caplen > header->len)
            continue;
        MacAddress destination{};
        std::copy_n(data, destination.size(), destination.begin());
        // Frames for another host are skipped and the loop reads on, so a single call can consume
        // several frames before it returns.
        if (destination != m_mac && destination != broadcast)
            continue;
        // Frames that claimOf refuses are dropped, and the loop continues until a claim or an
        // empty queue.
        if (std::optional<arpframe::Claim> found = arpframe::claimOf(data, header->caplen, m_mac)) {
            claim = *found;
            return Read::Claim;
        }
    }
}

bool ArpCapture::send(const arpframe::Frame &frame) {
    // True only when pcap accepts the whole frame; otherwise the error text is kept for error().
    return pcap_sendpacket(m_handle, frame.data(), int(frame.size())) == 0 ||
           fail("pcap_sendpacket");
}
