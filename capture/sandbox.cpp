#include "sandbox.h"

#include "pacing.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/if_packet.h>
#include <linux/landlock.h>
#include <linux/sockios.h>
#include <pwd.h>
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

// Debian's nobody and nogroup, when the user database does not say.
constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

// A helper started by root serves as the unprivileged user nobody (no supplementary
// groups), so that a helper taken over reaches no file of root's; its capabilities are
// kept across the change (see below: only CAP_NET_RAW stays).
Entered leaveRoot() {
    uid_t uid = 0;
    uid_t euid = 0;
    uid_t suid = 0;
    if (::getresuid(&uid, &euid, &suid) != 0)
        return failure("getresuid");
    if (uid != 0 && euid != 0 && suid != 0)
        return {true, {}};
    const passwd *nobody = ::getpwnam("nobody");
    const uid_t toUid = nobody != nullptr ? nobody->pw_uid : NOBODY;
    const gid_t toGid = nobody != nullptr ? nobody->pw_gid : NOGROUP;
    if (toUid == 0 || toGid == 0) {
        errno = EINVAL;
        return failure("nobody");
    }
    if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0)
        return failure("PR_SET_KEEPCAPS");
    if (::setgroups(0, nullptr) != 0)
        return failure("setgroups");
    if (::setresgid(toGid, toGid, toGid) != 0)
        return failure("setresgid");
    if (::setresuid(toUid, toUid, toUid) != 0)
        return failure("setresuid");
    if (::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0) != 0)
        return failure("PR_SET_KEEPCAPS");
    return {true, {}};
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
    if (Entered left = leaveRoot(); !left.ok)
        return left;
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
// the whole of its segment suite, and the C++ runtime's memory and time. The ARP probe
// needs nothing more: its capture is opened, filtered and sent on as a discovery's, its
// probes are spread by waiting in poll (no sleep call), and it closes with the request.
const int ALLOWED[] = {
    // The channel (recv; its send below), the captures (poll), the files read (opened
    // read-only, below): the interface list and what the capture library reads in
    // /sys/class/net.
    SCMP_SYS(recvfrom),
    SCMP_SYS(poll),
    SCMP_SYS(read),
    SCMP_SYS(newfstatat),
    SCMP_SYS(close),
    // Opening a capture on an interface (they come and go): its socket's options and
    // address (bind: below), nonblocking mode, the capture library's breakloop event and
    // kernel check.
    SCMP_SYS(getsockopt),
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

// The socket options the capture library 1.10 sets on Linux to open a capture that is
// not promiscuous (`strace -f -e setsockopt` through the segment suite): the ring's
// version, reserve and size, the frames' auxiliary data, and the kernel filter (it
// attaches one that takes nothing, drains, then the card filter). No membership (the
// promiscuous mode), no fanout, no sending ring.
struct SocketOption {
    int level;
    int name;
};
const SocketOption SOCKET_OPTIONS[] = {
    {SOL_PACKET, PACKET_VERSION}, {SOL_PACKET, PACKET_RESERVE},   {SOL_PACKET, PACKET_RX_RING},
    {SOL_PACKET, PACKET_AUXDATA}, {SOL_SOCKET, SO_ATTACH_FILTER},
};

// Calls that a working helper never makes and a taken-over one would: they end the
// process at once rather than fail.
const int FATAL[] = {SCMP_SYS(execve), SCMP_SYS(execveat), SCMP_SYS(ptrace), SCMP_SYS(socketpair)};

// A comparison of the call's argument `arg` (libseccomp's macros leave datum_b unset).
scmp_arg_cmp argument(unsigned arg, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
    return scmp_arg_cmp{arg, op, a, b};
}

// Each group of rules adds its rules in turn and returns libseccomp's first error (0: none).

// The calls allowed whatever their arguments, and those that end the process.
int addCallRules(scmp_filter_ctx context) {
    int rc = 0;
    for (const int call : ALLOWED)
        rc = rc != 0 ? rc : seccomp_rule_add(context, SCMP_ACT_ALLOW, call, 0);
    for (const int call : FATAL)
        rc = rc != 0 ? rc : seccomp_rule_add(context, SCMP_ACT_KILL_PROCESS, call, 0);
    return rc;
}

// Sockets: packet sockets (a capture of any type), and the local socket on which the
// capture library and the interface questions ask the kernel about an interface (it
// cannot reach the network: it connects nowhere and sends to no address). The capture
// library also asks for a netlink socket (wireless facts) and does without it: refused
// (the filter's default, EPERM). Every other family ends the process.
int addSocketRules(scmp_filter_ctx context) {
    constexpr scmp_datum_t SOCKET_TYPE_MASK = 0xF; // without SOCK_CLOEXEC, SOCK_NONBLOCK
    int rc = seccomp_rule_add(context, SCMP_ACT_ALLOW, SCMP_SYS(socket), 1,
                              argument(0, SCMP_CMP_EQ, AF_PACKET));
    for (const int type : {SOCK_DGRAM, SOCK_RAW}) {
        if (rc == 0)
            rc = seccomp_rule_add(
                context, SCMP_ACT_ALLOW, SCMP_SYS(socket), 3, argument(0, SCMP_CMP_EQ, AF_UNIX),
                argument(1, SCMP_CMP_MASKED_EQ, SOCKET_TYPE_MASK, scmp_datum_t(type)),
                argument(2, SCMP_CMP_EQ, 0));
    }
    for (const int type : {SOCK_STREAM, SOCK_SEQPACKET}) {
        if (rc == 0)
            rc = seccomp_rule_add(
                context, SCMP_ACT_KILL_PROCESS, SCMP_SYS(socket), 2,
                argument(0, SCMP_CMP_EQ, AF_UNIX),
                argument(1, SCMP_CMP_MASKED_EQ, SOCKET_TYPE_MASK, scmp_datum_t(type)));
    }
    // The families one by one (each rule its own value, so that no two rules overlap).
    constexpr int FAMILIES = 64; // AF_MAX is 46 today; the filter looks beyond it
    for (int family = 0; family < FAMILIES; ++family) {
        if (rc == 0 && family != AF_PACKET && family != AF_UNIX && family != AF_NETLINK)
            rc = seccomp_rule_add(context, SCMP_ACT_KILL_PROCESS, SCMP_SYS(socket), 1,
                                  argument(0, SCMP_CMP_EQ, scmp_datum_t(family)));
    }
    return rc;
}

// Files, sends, socket options and interface questions, each only as the helper uses them.
int addArgumentRules(scmp_filter_ctx context) {
    // Files are opened to be read: never written, made, cut or appended to.
    constexpr scmp_datum_t WRITING = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND;
    int rc = seccomp_rule_add(context, SCMP_ACT_ALLOW, SCMP_SYS(openat), 1,
                              argument(2, SCMP_CMP_MASKED_EQ, WRITING, 0));
    // Sends go on a connected or bound socket (the channel, a capture), to no address.
    if (rc == 0)
        rc = seccomp_rule_add(context, SCMP_ACT_ALLOW, SCMP_SYS(sendto), 1,
                              argument(4, SCMP_CMP_EQ, 0));
    // A capture's packet socket is bound to its interface with a link-layer address (the
    // capture library's only bind). The filter cannot read the address, only its length:
    // that of a sockaddr_ll. A local socket given that length could still name a socket
    // file (which the file rules below refuse to make) or an abstract name of exactly 17
    // bytes; any other local or abstract name is refused here.
    if (rc == 0)
        rc = seccomp_rule_add(context, SCMP_ACT_ALLOW, SCMP_SYS(bind), 1,
                              argument(2, SCMP_CMP_EQ, sizeof(sockaddr_ll)));
    for (const SocketOption &option : SOCKET_OPTIONS) {
        if (rc == 0)
            rc = seccomp_rule_add(context, SCMP_ACT_ALLOW, SCMP_SYS(setsockopt), 2,
                                  argument(1, SCMP_CMP_EQ, scmp_datum_t(option.level)),
                                  argument(2, SCMP_CMP_EQ, scmp_datum_t(option.name)));
    }
    for (const unsigned long request : IOCTLS) {
        if (rc == 0)
            rc = seccomp_rule_add(context, SCMP_ACT_ALLOW, SCMP_SYS(ioctl), 1,
                                  argument(1, SCMP_CMP_EQ, request));
    }
    // Memory is mapped (the capture ring, the heap), never executable.
    if (rc == 0)
        rc = seccomp_rule_add(context, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1,
                              argument(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    return rc;
}

// The machine's limits: slots and the shared pacing are locked; the pacing state is read
// and written in place, and is the only file written: as its one record, at its start.
int addLimitRules(scmp_filter_ctx context, int stateFd) {
    int rc = seccomp_rule_add(context, SCMP_ACT_ALLOW, SCMP_SYS(flock), 0);
    if (rc == 0)
        rc = seccomp_rule_add(context, SCMP_ACT_ALLOW, SCMP_SYS(pread64), 0);
    if (rc == 0 && stateFd >= 0)
        rc = seccomp_rule_add(context, SCMP_ACT_ALLOW, SCMP_SYS(pwrite64), 3,
                              argument(0, SCMP_CMP_EQ, scmp_datum_t(stateFd)),
                              argument(2, SCMP_CMP_EQ, scmp_datum_t(pacing::STATE_SIZE)),
                              argument(3, SCMP_CMP_EQ, 0));
    return rc;
}

// Landlock (from Linux 5.13): the files the helper may still reach once it serves, read
// only: the interface list of its network (/proc/self/net/dev) and what the capture
// library reads about an interface in sysfs (its /sys/class/net entry, which links into
// /sys/devices). Nothing may be written, made (a socket file among them), removed,
// linked or run. The machine's limits were opened before (see machinelimits.h).
//
// A rule holds the folder's inode. Sysfs finds the same inode again when its entries are
// looked up anew; procfs makes a new one for a process's folder once its entry has left
// the cache (`echo 2 > /proc/sys/vm/drop_caches`, or memory pressure), which no rule
// would hold: the helper keeps /proc/self/net open (as a path only) for its life.
struct Readable {
    const char *path;
    bool keep;
};
const Readable READABLE[] = {
    {"/proc/self/net", true}, {"/sys/class/net", false}, {"/sys/devices", false}};

// Rights of later versions than the headers know.
constexpr __u64 LANDLOCK_TRUNCATE = 1ULL << 14; // version 3

// The Landlock version of the running kernel; 0 when it has none (or has it off).
int landlockVersion() {
    const long version =
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return version > 0 ? int(version) : 0;
}

// A descriptor closed when it goes.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

Entered restrictFiles() {
    const int version = landlockVersion();
    if (version == 0)
        return {true, {}};
    // Every right of the kernel's version is handled: what no rule grants is refused.
    __u64 handled = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
    if (version >= 2)
        handled |= LANDLOCK_ACCESS_FS_REFER;
    if (version >= 3)
        handled |= LANDLOCK_TRUNCATE;
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = handled;
    const Descriptor ruleset{
        int(::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0))};
    if (ruleset.fd < 0)
        return failure("landlock_create_ruleset");
    for (const Readable &readable : READABLE) {
        Descriptor beneath{::open(readable.path, O_PATH | O_CLOEXEC)};
        if (beneath.fd < 0 && errno == ENOENT)
            continue; // nothing there to read (sysfs not mounted, say)
        if (beneath.fd < 0)
            return failure(readable.path);
        landlock_path_beneath_attr rule{};
        rule.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
        rule.parent_fd = beneath.fd;
        if (::syscall(SYS_landlock_add_rule, ruleset.fd, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
            return failure("landlock_add_rule");
        if (readable.keep)
            beneath.fd = -1; // open until the helper ends (see above)
    }
    if (::syscall(SYS_landlock_restrict_self, ruleset.fd, 0) != 0)
        return failure("landlock_restrict_self");
    return {true, {}};
}

Entered installFilter(int stateFd) {
    const std::unique_ptr<void, void (*)(scmp_filter_ctx)> filter(
        seccomp_init(SCMP_ACT_ERRNO(EPERM)), seccomp_release);
    if (!filter) {
        errno = ENOMEM;
        return failure("seccomp_init");
    }
    scmp_filter_ctx context = filter.get();
    int rc = addCallRules(context);
    if (rc == 0)
        rc = addSocketRules(context);
    if (rc == 0)
        rc = addArgumentRules(context);
    if (rc == 0)
        rc = addLimitRules(context, stateFd);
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

bool restrictsFiles() {
    return landlockVersion() > 0;
}

Entered enter(bool filter, int stateFd) {
    // Also what lets a process without CAP_SYS_ADMIN install a filter and restrict itself.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return failure("PR_SET_NO_NEW_PRIVS");
    if (Entered dropped = dropCapabilities(); !dropped.ok)
        return dropped;
    if (!filter)
        return {true, {}};
    if (Entered restricted = restrictFiles(); !restricted.ok)
        return restricted;
    return installFilter(stateFd);
}

} // namespace sandbox
