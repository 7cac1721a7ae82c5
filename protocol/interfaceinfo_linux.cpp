#include "interfaceinfo.h"

#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

std::optional<InterfaceInfo> readInterfaceInfo(const std::string &name) {
    if (name.empty() || name.size() >= IFNAMSIZ || name.find('\0') != std::string::npos)
        return std::nullopt;
    // The interface questions go to the kernel through any socket; a local one reaches
    // no network (and is the only kind besides packet sockets the capture helper may make).
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    ifreq flags{};
    std::memcpy(flags.ifr_name, name.data(), name.size());
    ifreq address = flags;
    ifreq index = flags;
    const bool known = ::ioctl(fd, SIOCGIFFLAGS, &flags) == 0 &&
                       ::ioctl(fd, SIOCGIFHWADDR, &address) == 0 &&
                       ::ioctl(fd, SIOCGIFINDEX, &index) == 0;
    ::close(fd);
    if (!known)
        return std::nullopt;
    InterfaceInfo info;
    info.up = (flags.ifr_flags & IFF_UP) != 0;
    info.loopback = (flags.ifr_flags & IFF_LOOPBACK) != 0;
    info.index = unsigned(index.ifr_ifindex);
    if (address.ifr_hwaddr.sa_family == ARPHRD_ETHER) {
        MacAddress mac{};
        std::copy_n(reinterpret_cast<const std::uint8_t *>(address.ifr_hwaddr.sa_data), mac.size(),
                    mac.begin());
        info.mac = mac;
    }
    return info;
}

std::optional<std::vector<std::string>> interfaceNames() {
    // One line per interface after two heading lines: "  name: counters...". The file
    // is the namespace's own (/proc/self/net is the reading process's network).
    const int fd = ::open("/proc/self/net/dev", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ::close(fd);
            if (got < 0)
                return std::nullopt;
            break;
        }
        text.append(buffer, std::size_t(got));
    }
    std::vector<std::string> names;
    std::size_t start = 0;
    for (int line = 0; start < text.size(); ++line) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::size_t colon = text.find(':', start);
        if (line >= 2 && colon < end) {
            const std::size_t first = text.find_first_not_of(' ', start);
            if (first < colon)
                names.push_back(text.substr(first, colon - first));
        }
        start = end + 1;
    }
    return names;
}
