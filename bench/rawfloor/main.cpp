// bench_raw_exchange IF MAC N: sends N reboot commands to the card MAC out of IF over a
// raw packet socket and waits for each final answer from that card; prints one line
// per exchange as upsscan does ("result=true reply=3 ms=0.12"). No capture library, no
// helper: the floor that the program's exchange is measured against. Needs root.

#include "cardprotocol.h"
#include "commandtable.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/if_ether.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Returns false unless sscanf converts all six colon-separated hex groups; for example
// "02:5a:c3:00:08:00" fills the six bytes 0x02, 0x5A, 0xC3, 0x00, 0x08, 0x00.
bool parseMac(const char *text, MacAddress &mac) {
    unsigned v[6];
    if (std::sscanf(text, "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
        return false;
    for (int i = 0; i < 6; ++i)
        mac[std::size_t(i)] = std::uint8_t(v[i]);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    MacAddress card{};
    // Needs exactly three arguments, a MAC that parses and N of at least 1; atoi gives 0 for text
    // that is not a number, so "abc" is refused here. Usage errors exit with 2, failed system
    // calls with 1.
    if (argc != 4 || !parseMac(argv[2], card) || std::atoi(argv[3]) < 1) {
        std::fprintf(stderr, "usage: bench_raw_exchange IF MAC N\n");
        return 2;
    }
    const int count = std::atoi(argv[3]);
    // The protocol argument is the card's ethertype in network order, so the socket is handed only
    // frames of that type.
    const int fd = ::socket(AF_PACKET, SOCK_RAW, htons(CARD_ETHERTYPE));
    if (fd < 0) {
        std::perror("socket");
        return 1;
    }
    ifreq request{};
    // The name is copied with at most IFNAMSIZ-1 bytes into a zeroed request, so the last byte
    // stays zero even for a name that is too long.
    std::strncpy(request.ifr_name, argv[1], IFNAMSIZ - 1);
    if (::ioctl(fd, SIOCGIFINDEX, &request) != 0) {
        std::perror("SIOCGIFINDEX");
        return 1;
    }
    // The index is saved before the next ioctl because it reuses the same request, and the
    // hardware address shares the union that holds ifr_ifindex.
    const int index = request.ifr_ifindex;
    if (::ioctl(fd, SIOCGIFHWADDR, &request) != 0) {
        std::perror("SIOCGIFHWADDR");
        return 1;
    }
    MacAddress own{};
    std::memcpy(own.data(), request.ifr_hwaddr.sa_data, own.size());
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(CARD_ETHERTYPE);
    address.sll_ifindex = index;
    // Binding to the interface index limits reception to that interface and lets send() go out
    // without a destination address.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        std::perror("bind");
        return 1;
    }

    // The frame is built once and sent unchanged each round: zero-filled, with destination the
    // card, source this interface, a big-endian ethertype and the reboot command byte.
    FrameBytes frame{};
    std::copy(card.begin(), card.end(), frame.begin());
    std::copy(own.begin(), own.end(), frame.begin() + 6);
    frame[12] = CARD_ETHERTYPE >> 8;
    frame[13] = CARD_ETHERTYPE & 0xFF;
    frame[CARD_HEADER_SIZE + recordfield::COMMAND] = CMD_REBOOT;

    const commandtable::CommandInfo &reboot = *commandtable::find(CMD_REBOOT);
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // A short send counts as failure and ends the program.
        if (::send(fd, frame.data(), frame.size(), 0) != ssize_t(frame.size())) {
            std::perror("send");
            return 1;
        }
        int reply = -1;
        // Waits until a final answer arrives. Each poll waits up to 3000 ms, and a timeout or poll
        // error leaves reply at -1.
        while (reply < 0) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 3000) <= 0)
                break;
            std::uint8_t in[2048];
            sockaddr_ll from{};
            socklen_t length = sizeof from;
            const ssize_t size =
                ::recvfrom(fd, in, sizeof in, 0, reinterpret_cast<sockaddr *>(&from), &length);
            // Packet sockets also deliver copies of this socket's own sends, marked
            // PACKET_OUTGOING; those and frames of any other length are skipped.
            if (size != CARD_FRAME_SIZE || from.sll_pkttype == PACKET_OUTGOING)
                continue;
            // The source address at offset 6 must be the card's, so answers from other cards are
            // ignored.
            if (!std::equal(card.begin(), card.end(), in + 6))
                continue;
            const std::uint8_t code = in[CARD_HEADER_SIZE + recordfield::COMMAND];
            const commandtable::Answer answer = commandtable::answerOf(reboot, code);
            // Answers that are neither Done nor Refused keep the loop waiting for the final one.
            if (answer == commandtable::Answer::Done || answer == commandtable::Answer::Refused)
                reply = code;
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        // result is true only for Done. A Refused answer prints its code with result=false, and a
        // timeout prints reply=-1.
        const bool done = reply >= 0 && commandtable::answerOf(reboot, std::uint8_t(reply)) ==
                                            commandtable::Answer::Done;
        std::printf("result=%s reply=%d ms=%.3f\n", done ? "true" : "false", reply, ms);
    }
    ::close(fd);
    return 0;
}
