// Preloaded into the capture helper by tst_capturehelper (LD_PRELOAD; the build tree's
// helper holds no file capability, so the loader honours it for root). It stands in for
// the capture library's pcap_datalink, which the helper asks each time it opens a
// capture, after its sandbox is on, and makes that call do what the test's environment
// (HELPER_PROBE, read from /proc/self/environ: the helper clears its own) asks:
//   linktype   the capture is not Ethernet (DLT_RAW)
//   any other  one system call; Ethernet when the sandbox refused it with EPERM, DLT_RAW
//              when it went through, 1000 + errno when it failed otherwise.

#include <fcntl.h>
#include <linux/netlink.h>
#include <netinet/in.h>
#include <pcap/pcap.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

std::string probeName() {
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
        return keep(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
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
