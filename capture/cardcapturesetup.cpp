#include "cardcapturesetup.h"

namespace cardcapture {
namespace {

constexpr char FILTER[] = "ether proto 0x4444";

std::string failure(pcap_t *handle, const char *call) {
    return std::string(call) + ": " + pcap_geterr(handle);
}

} // namespace

void prepare(pcap_t *handle, const Options &options) {
    pcap_set_snaplen(handle, options.snapshotLength);
    pcap_set_promisc(handle, options.promiscuous ? 1 : 0);
    if (options.readTimeoutMs > 0)
        pcap_set_timeout(handle, options.readTimeoutMs);
    pcap_set_immediate_mode(handle, 1);
    pcap_set_buffer_size(handle, options.bufferBytes);
}

std::optional<std::string> configure(pcap_t *handle) {
    // Only frames that came in from the wire can be a card's answer (or a request to a
    // simulated card); what this or another program on the machine sends out is not.
    if (pcap_setdirection(handle, PCAP_D_IN) != 0)
        return failure(handle, "pcap_setdirection");
    bpf_program program{};
    if (pcap_compile(handle, &program, FILTER, 1, PCAP_NETMASK_UNKNOWN) != 0)
        return failure(handle, "pcap_compile");
    const int filtered = pcap_setfilter(handle, &program);
    pcap_freecode(&program);
    if (filtered != 0)
        return failure(handle, "pcap_setfilter");
    char text[PCAP_ERRBUF_SIZE] = {};
    if (pcap_setnonblock(handle, 1, text) != 0)
        return std::string("pcap_setnonblock: ") + text;
    if (pcap_get_selectable_fd(handle) < 0)
        return failure(handle, "pcap_get_selectable_fd");
    return std::nullopt;
}

} // namespace cardcapture
