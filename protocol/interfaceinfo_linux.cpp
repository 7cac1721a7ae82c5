#include "interfaceinfo.h"

#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

std::optional<InterfaceInfo> readInterfaceInfo(const std::string &name) {
    if (name.empty() || name.size() >= IFNAMSIZ || name.find('\0') != std::string::npos)
        return std::nullopt;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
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
