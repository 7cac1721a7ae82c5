/*
 * Reads the hardware address of a named interface on Linux by asking the kernel through an ioctl
 * on a short-lived datagram socket.
 */
#include "adapteraddress.h"

#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

std::optional<MacAddress> readAdapterAddress(const QString &interfaceName) {
    const QByteArray name = interfaceName.toUtf8();
    // ifr_name holds at most IFNAMSIZ bytes with its terminating zero, which the zeroed request
    // supplies.
    if (name.isEmpty() || name.size() >= IFNAMSIZ)
        return std::nullopt;

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    ifreq request{};
    std::memcpy(request.ifr_name, name.constData(), std::size_t(name.size()));
    const int rc = ::ioctl(fd, SIOCGIFHWADDR, &request);
    ::close(fd);
    // Only an Ethernet hardware type is accepted, so the first six bytes of sa_data are the
    // address.
    if (rc != 0 || request.ifr_hwaddr.sa_family != ARPHRD_ETHER)
        return std::nullopt;

    MacAddress mac{};
    std::copy_n(reinterpret_cast<const std::uint8_t *>(request.ifr_hwaddr.sa_data), mac.size(),
                mac.begin());
    return mac;
}
