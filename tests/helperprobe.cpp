// Preloaded into the capture helper by tst_capturehelper (LD_PRELOAD; the build tree's
// helper holds no file capability, so the loader honours it for root). It stands in for
// the capture library's pcap_datalink, which the helper asks each time it opens a
// capture, after its sandbox is on, and makes that call do what the test's environment
// (HELPER_PROBE, read from /proc/self/environ when the library is loaded: the helper
// clears its own, and may no longer read the file once it has left root) asks:
//   linktype   the capture is not Ethernet (DLT_RAW)
//   any other  one system call; Ethernet when the sandbox refused it with EPERM, DLT_RAW
//              when it went through, 1000 + errno when it failed otherwise (and the
//              helper is gone when the sandbox ended it).
// It also stands in for getsockopt, the helper's check of its channel at its start:
//   inet channel  the channel reports the Internet family (SO_DOMAIN), as an SCTP
//                 SOCK_SEQPACKET socket would, on any kernel

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <linux/netlink.h>
#include <netinet/in.h>
#include <pcap/pcap.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/un.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

// Where the bind probes would make socket files (tst_capturehelper removes them).
#define PROBE_SOCKET_FILE "/tmp/idevuva-probe.socket"
#define PROBE_SHORT_SOCKET_FILE "/tmp/idevuva-pb.s" // 18 bytes with its end

std::string readProbeName() {
    const int fd = ::open("/proc/self/environ", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string environment;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        environment.append(buffer, std::size_t(got));
    ::close(fd);
    const std::string key = "HELPER_PROBE=";
    for (std::size_t start = 0; start < environment.size();) {
        const std::size_t end = environment.find('\0', start);
        const std::string entry = environment.substr(start, end - start);
        if (entry.compare(0, key.size(), key) == 0)
            return entry.substr(key.size());
        start = end == std::string::npos ? environment.size() : end + 1;
    }
    return {};
}

// The probe asked for, read once when the library is loaded (the helper still root).
const std::string &probeName() {
    static const std::string name = readProbeName();
    return name;
}

__attribute__((constructor)) void readProbeAtLoad() {
    probeName();
}

// A descriptor (closed again) or -1.
long keep(long fd) {
    if (fd >= 0)
        ::close(int(fd));
    return fd;
}

long attempt(const std::string &probe) {
    if (probe == "execve") {
        char *none[] = {nullptr};
        return ::execve("/nonexistent/idevuva-probe", none, none);
    }
    if (probe == "ptrace")
        return ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    if (probe == "netlink socket")
        return keep(::socket(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE));
    if (probe == "TCP socket")
        return keep(::socket(AF_INET, SOCK_STREAM, 0));
    if (probe == "raw IP socket")
        return keep(::socket(AF_INET, SOCK_RAW, IPPROTO_RAW));
    if (probe == "IPv6 datagram socket")
        return keep(::socket(AF_INET6, SOCK_DGRAM, 0));
    if (probe == "Unix socket")
        return keep(::socket(AF_UNIX, SOCK_STREAM, 0));
    if (probe == "socket pair") {
        int ends[2];
        const int rc = ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
        if (rc == 0) {
            ::close(ends[0]);
            ::close(ends[1]);
        }
        return rc;
    }
    if (probe == "executable memory") {
        void *page =
            ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            return -1;
        ::munmap(page, 4096);
        return 0;
    }
    if (probe == "write")
        return ::write(1, "x", 1);
    if (probe == "packet socket")
        return keep(::socket(AF_PACKET, SOCK_RAW, 0));
    if (probe == "interface question socket")
        return keep(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (probe == "Internet datagram socket")
        return keep(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (probe == "UDP send") {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(9);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const long sent = ::sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        keep(fd);
        return sent;
    }
    if (probe == "datagram to a local address") {
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un to{};
        to.sun_family = AF_UNIX;
        std::strcpy(to.sun_path, "/dev/log");
        const long sent = ::sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        const int error = errno;
        keep(fd);
        errno = error;
        return sent < 0 && errno != EPERM ? 0 : sent; // any other failure: it was let through
    }
    if (probe == "TIOCSTI") {
        char byte = 'x';
        return ::ioctl(0, TIOCSTI, &byte);
    }
    if (probe == "open for writing")
        return keep(::open("/dev/null", O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (probe == "write the pacing state elsewhere") {
        // Every descriptor the helper may hold, the pacing state's among them: a byte a
        // mebibyte in, where the state's record is not.
        for (int fd = 3; fd < 64; ++fd) {
            if (::pwrite(fd, "x", 1, 1024 * 1024) == 1)
                return 0;
        }
        errno = EPERM;
        return -1;
    }
    if (probe == "open for reading")
        return keep(::open("/proc/self/net/dev", O_RDONLY | O_CLOEXEC));
    if (probe == "read an interface's entry")
        return keep(::open("/sys/class/net/lo/type", O_RDONLY | O_CLOEXEC));
    if (probe == "read another file")
        return keep(::open("/etc/hostname", O_RDONLY | O_CLOEXEC));
    if (probe == "read a device")
        return keep(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (probe == "list another folder")
        return keep(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (probe == "bind a packet socket") {
        const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_ifindex = 1;
        const int rc = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        const int error = errno;
        keep(fd);
        errno = error;
        return rc;
    }
    if (probe == "bind a socket file" || probe == "bind an abstract name" ||
        probe == "bind a socket file of a packet address's length") {
        // The last one passes the system call filter (its length is a sockaddr_ll's):
        // only the file rules keep it from being made.
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socklen_t length = sizeof address;
        if (probe == "bind an abstract name") {
            std::memcpy(address.sun_path, "\0idevuva-probe", 14);
            length = socklen_t(offsetof(sockaddr_un, sun_path) + 14);
        } else if (probe == "bind a socket file") {
            std::strcpy(address.sun_path, PROBE_SOCKET_FILE);
        } else {
            static_assert(sizeof PROBE_SHORT_SOCKET_FILE ==
                          sizeof(sockaddr_ll) - offsetof(sockaddr_un, sun_path));
            std::memcpy(address.sun_path, PROBE_SHORT_SOCKET_FILE, sizeof PROBE_SHORT_SOCKET_FILE);
            length = sizeof(sockaddr_ll);
        }
        const int rc = ::bind(fd, reinterpret_cast<sockaddr *>(&address), length);
        const int error = errno;
        keep(fd);
        errno = error;
        return rc;
    }
    if (probe == "promiscuous membership") {
        const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
        packet_mreq request{};
        request.mr_ifindex = 1;
        request.mr_type = PACKET_MR_PROMISC;
        const int rc =
            ::setsockopt(fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &request, sizeof request);
        const int error = errno;
        keep(fd);
        errno = error;
        return rc;
    }
    errno = EINVAL;
    return -2;
}

} // namespace

extern "C" int pcap_datalink(pcap_t *) {
    const std::string probe = probeName();
    if (probe == "linktype")
        return DLT_RAW;
    errno = 0;
    if (attempt(probe) >= 0)
        return DLT_RAW;
    return errno == EPERM ? DLT_EN10MB : 1000 + errno;
}

extern "C" int getsockopt(int fd, int level, int name, void *value, socklen_t *length) {
    const long rc = ::syscall(SYS_getsockopt, fd, level, name, value, length);
    if (rc == 0 && level == SOL_SOCKET && name == SO_DOMAIN && probeName() == "inet channel" &&
        *length >= sizeof(int)) {
        const int family = AF_INET;
        std::memcpy(value, &family, sizeof family);
    }
    return int(rc);
}
