/*
 * Wraps one libpcap handle, opened either to capture or to send on an interface. Both open paths
 * go through create() and then activate(), and each failure on the way resets the handle, so a
 * failed open leaves the port closed and selectableFd() at -1. readPending() hands captured frames
 * to the caller's handler through the deliver() callback. send() splits injection failures into a
 * retryable Busy and a Failed whose text goes to lastError().
 */
#include "pcapport.h"

#include "cardcapturesetup.h"

#include <cerrno>
#include <cstdio>

namespace {

constexpr int SNAPSHOT_LENGTH = 256;
constexpr int READ_TIMEOUT_MS = 1000;
constexpr int BUFFER_BYTES = 16 * 1024 * 1024;
// At most this many buffers are read per call, so a flood cannot starve the timers.
constexpr int MAX_DISPATCH_ROUNDS = 64;

// This is libpcap's callback. `user` is the address of the FrameHandler that readPending() passes
// in, so it is only valid during that pcap_dispatch call.
void deliver(u_char *user, const pcap_pkthdr *header, const u_char *data) {
    const auto &onFrame = *reinterpret_cast<const PcapPort::FrameHandler *>(user);
    onFrame(data, header->caplen, header->len);
}

} // namespace

std::optional<std::string> PcapPort::create(const std::string &interfaceName) {
    char error[PCAP_ERRBUF_SIZE] = {};
    m_handle.reset(pcap_create(interfaceName.c_str(), error));
    if (!m_handle)
        return "pcap_create(" + interfaceName + "): " + error;
    return std::nullopt;
}

std::optional<std::string> PcapPort::activate(const std::string &interfaceName) {
    const int status = pcap_activate(m_handle.get());
    if (status < 0) {
        std::string reason = std::string(pcap_statustostr(status));
        const std::string detail = pcap_geterr(m_handle.get());
        // The detail is appended only when it adds something beyond the generic status text.
        if (!detail.empty() && detail != reason)
            reason += " (" + detail + ")";
        m_handle.reset();
        return "cannot open " + interfaceName + ": " + reason;
    }
    // A positive status is a libpcap warning: the handle stays open and the open still succeeds.
    if (status > 0)
        std::fprintf(stderr, "upssim: warning on %s: %s\n", interfaceName.c_str(),
                     pcap_statustostr(status));
    return std::nullopt;
}

std::optional<std::string> PcapPort::openCapture(const std::string &interfaceName) {
    if (auto error = create(interfaceName))
        return error;
    // Promiscuous: the simulator answers for the card addresses it plays.
    cardcapture::Options options;
    options.snapshotLength = SNAPSHOT_LENGTH;
    options.bufferBytes = BUFFER_BYTES;
    options.promiscuous = true;
    options.readTimeoutMs = READ_TIMEOUT_MS;
    // These options have to be set between pcap_create and pcap_activate; configure() runs only
    // once the handle is active.
    cardcapture::prepare(m_handle.get(), options);
    if (auto error = activate(interfaceName))
        return error;
    if (std::optional<std::string> error = cardcapture::configure(m_handle.get())) {
        m_handle.reset();
        return interfaceName + ": " + *error;
    }
    return std::nullopt;
}

std::optional<std::string> PcapPort::openForSending(const std::string &interfaceName) {
    if (auto error = create(interfaceName))
        return error;
    // Only the snapshot length is set, so this sending handle is left non-promiscuous.
    pcap_set_snaplen(m_handle.get(), SNAPSHOT_LENGTH);
    return activate(interfaceName);
}

int PcapPort::selectableFd() const {
    return m_handle ? pcap_get_selectable_fd(m_handle.get()) : -1;
}

std::optional<std::string> PcapPort::readPending(const FrameHandler &onFrame) {
    if (!m_handle)
        return std::string("the capture is not open");
    // libpcap takes a non-const u_char pointer; deliver() only reads the handler back as const.
    auto *user = reinterpret_cast<u_char *>(const_cast<FrameHandler *>(&onFrame));
    for (int round = 0; round < MAX_DISPATCH_ROUNDS; ++round) {
        const int count = pcap_dispatch(m_handle.get(), -1, deliver, user);
        // A count of -1 asks for every frame of one buffer per round; 0 means nothing was waiting.
        if (count == 0)
            return std::nullopt;
        if (count < 0)
            return std::string("pcap_dispatch: ") + pcap_geterr(m_handle.get());
    }
    return std::nullopt;
}

PcapPort::SendResult PcapPort::send(const std::uint8_t *data, std::size_t length) {
    if (!m_handle) {
        m_lastError = "the interface is not open";
        return SendResult::Failed;
    }
    // errno is cleared first so that a value left by an earlier call cannot be taken for this
    // failure.
    errno = 0;
    if (pcap_inject(m_handle.get(), data, length) >= 0)
        return SendResult::Sent;
    const int error = errno;
    // A Busy result leaves lastError() as it was.
    if (error == ENOBUFS || error == EAGAIN)
        return SendResult::Busy;
    m_lastError = std::string("pcap_inject: ") + pcap_geterr(m_handle.get());
    return SendResult::Failed;
}
