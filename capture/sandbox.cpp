#include "sandbox.h"

#include <linux/capability.h>
#include <linux/sockios.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace sandbox {
namespace {

Entered failure(const char *step) {
    return {false, std::string(step) + ": " + std::strerror(errno)};
}

bool holds(const __user_cap_data_struct *data, int capability, __u32 __user_cap_data_struct::*set) {
    return (data[CAP_TO_INDEX(capability)].*set & CAP_TO_MASK(capability)) != 0;
}

// Keeps CAP_NET_RAW (when the helper was given it) and nothing else.
Entered dropCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return failure("capget");
    const bool raw = holds(data, CAP_NET_RAW, &__user_cap_data_struct::permitted);
    // The bounding set can only be narrowed with CAP_SETPCAP, which a helper started by
    // root holds. Started by a group member, the helper has CAP_NET_RAW alone (its file
    // capability) and cannot narrow it; with no_new_privs set and execve refused by the
    // filter, nothing could be gained through it anyway.
    if (holds(data, CAP_SETPCAP, &__user_cap_data_struct::effective)) {
        for (int capability = 0; ::prctl(PR_CAPBSET_READ, capability, 0, 0, 0) >= 0; ++capability) {
            if (capability != CAP_NET_RAW && ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
                return failure("PR_CAPBSET_DROP");
        }
    }
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0)
        return failure("PR_CAP_AMBIENT_CLEAR_ALL");
    std::memset(data, 0, sizeof data);
    if (raw) {
        data[CAP_TO_INDEX(CAP_NET_RAW)].permitted = CAP_TO_MASK(CAP_NET_RAW);
        data[CAP_TO_INDEX(CAP_NET_RAW)].effective = CAP_TO_MASK(CAP_NET_RAW);
    }
    if (::syscall(SYS_capset, &header, data) != 0)
        return failure("capset");
    return {true, {}};
}

// Calls allowed with any arguments: what `strace -f` shows the helper make through
// the whole of its segment suite, and the C++ runtime's memory and time.
const int ALLOWED[] = {
    // The channel (recv, send), the captures (poll, the frames sent), the files read:
    // the interface list and what the capture library reads in /sys/class/net.
    SCMP_SYS(recvfrom),
    SCMP_SYS(sendto),
    SCMP_SYS(poll),
    SCMP_SYS(read),
    SCMP_SYS(openat),
    SCMP_SYS(newfstatat),
    SCMP_SYS(close),
    // Opening a capture on an interface (they come and go): its socket's options and
    // address, nonblocking mode, the capture library's breakloop event and kernel check.
    SCMP_SYS(bind),
    SCMP_SYS(getsockopt),
    SCMP_SYS(setsockopt),
    SCMP_SYS(getsockname),
    SCMP_SYS(fcntl),
    SCMP_SYS(eventfd2),
    SCMP_SYS(uname),
    // Memory (mapping without execution: see below), the clock, calls the kernel restarts
    // after a stop, ending.
    SCMP_SYS(brk),
    SCMP_SYS(munmap),
    SCMP_SYS(mremap),
    SCMP_SYS(clock_gettime),
    SCMP_SYS(restart_syscall),
    SCMP_SYS(rt_sigreturn),
    SCMP_SYS(exit),
    SCMP_SYS(exit_group),
};

// Interface questions: flags, hardware address, index, MTU; the capture library's
// offload queries. The settings among them need CAP_NET_ADMIN, which the helper lacks.
const unsigned long IOCTLS[] = {SIOCGIFFLAGS, SIOCGIFHWADDR, SIOCGIFINDEX,
                                SIOCGIFMTU,   SIOCGIFNAME,   SIOCETHTOOL};

// A comparison of the call's argument `arg` (libseccomp's macros leave datum_b unset).
scmp_arg_cmp argument(unsigned arg, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
    return scmp_arg_cmp{arg, op, a, b};
}

Entered installFilter() {
    const std::unique_ptr<void, void (*)(scmp_filter_ctx)> filter(
        seccomp_init(SCMP_ACT_ERRNO(EPERM)), seccomp_release);
    if (!filter) {
        errno = ENOMEM;
        return failure("seccomp_init");
    }
    scmp_filter_ctx context = filter.get();
    int rc = 0;
    for (const int call : ALLOWED)
        rc = rc != 0 ? rc : seccomp_rule_add(context, SCMP_ACT_ALLOW, call, 0);
    // Packet sockets (a capture of any type) and a datagram socket of the Internet family,
    // for the interface ioctls. Nothing else: no netlink, no other families.
    constexpr scmp_datum_t SOCKET_TYPE_MASK = 0xF; // without SOCK_CLOEXEC, SOCK_NONBLOCK
    if (rc == 0)
        rc = seccomp_rule_add(context, SCMP_ACT_ALLOW, SCMP_SYS(socket), 1,
                              argument(0, SCMP_CMP_EQ, AF_PACKET));
    if (rc == 0)
        rc = seccomp_rule_add(context, SCMP_ACT_ALLOW, SCMP_SYS(socket), 3,
                              argument(0, SCMP_CMP_EQ, AF_INET),
                              argument(1, SCMP_CMP_MASKED_EQ, SOCKET_TYPE_MASK, SOCK_DGRAM),
                              argument(2, SCMP_CMP_EQ, 0));
    for (const unsigned long request : IOCTLS) {
        if (rc == 0)
            rc = seccomp_rule_add(context, SCMP_ACT_ALLOW, SCMP_SYS(ioctl), 1,
                                  argument(1, SCMP_CMP_EQ, request));
    }
    // Memory is mapped (the capture ring, the heap), never executable.
    if (rc == 0)
        rc = seccomp_rule_add(context, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1,
                              argument(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    if (rc != 0) {
        errno = -rc;
        return failure("seccomp_rule_add");
    }
    if ((rc = seccomp_load(context)) != 0) {
        errno = -rc;
        return failure("seccomp_load");
    }
    return {true, {}};
}

} // namespace

Entered enter(bool filter) {
    // Also what lets a process without CAP_SYS_ADMIN install a filter.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return failure("PR_SET_NO_NEW_PRIVS");
    if (Entered dropped = dropCapabilities(); !dropped.ok)
        return dropped;
    return filter ? installFilter() : Entered{true, {}};
}

} // namespace sandbox
