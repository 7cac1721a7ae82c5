#include "machinelimits.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace {

// Holds an exclusive lock on a descriptor for as long as it lives, taken without
// waiting on it: tried again every millisecond until `patience` has passed.
class Locked {
public:
    Locked(int fd, pacing::Clock::duration patience) : m_fd(fd) {
        const pacing::Clock::time_point giveUp = pacing::Clock::now() + patience;
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                m_ok = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;
            if (pacing::Clock::now() >= giveUp) {
                m_timedOut = true;
                return;
            }
            ::poll(nullptr, 0, 1);
        }
    }
    ~Locked() {
        if (m_ok)
            ::flock(m_fd, LOCK_UN);
    }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
    bool ok() const { return m_ok; }
    bool timedOut() const { return m_timedOut; }

private:
    int m_fd;
    bool m_ok = false;
    bool m_timedOut = false;
};

std::string failed(const std::string &path) {
    return path + ": " + std::strerror(errno);
}

} // namespace

MachineLimits::MachineLimits(const std::string &directory) {
    // Only a directory that is not there leaves the limits to the helper.
    const int directoryFd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd < 0) {
        if (errno != ENOENT)
            m_failure = failed(directory);
        return;
    }
    // A member may write the pacing state as long as they like: only a small file system
    // of its own keeps that from filling the one it would share (/run).
    struct statfs fileSystem {};
    const int statRc = ::fstatfs(directoryFd, &fileSystem);
    ::close(directoryFd);
    if (statRc != 0) {
        m_failure = failed(directory);
        return;
    }
    const unsigned long long bytes = static_cast<unsigned long long>(fileSystem.f_blocks) *
                                     static_cast<unsigned long long>(fileSystem.f_bsize);
    if (fileSystem.f_type != TMPFS_MAGIC || bytes == 0 || bytes > MAX_FILE_SYSTEM_BYTES) {
        m_failure = directory + " is not a small file system of its own (a tmpfs of at most " +
                    std::to_string(MAX_FILE_SYSTEM_BYTES / 1024) + " KiB; the package mounts one)";
        return;
    }
    for (std::size_t i = 0; i < MAX_SLOTS && m_failure.empty(); ++i) {
        const std::string path = directory + "/slot-" + std::to_string(i);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0)
            m_slotFds.push_back(fd);
        else if (errno == ENOENT)
            break;
        else
            m_failure = failed(path);
    }
    if (m_failure.empty() && m_slotFds.empty())
        m_failure = directory + ": no slot files (slot-0, ...)";
    if (m_failure.empty()) {
        const std::string path = directory + "/pacing";
        m_pacingFd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (m_pacingFd < 0)
            m_failure = failed(path);
    }
    if (!m_failure.empty()) {
        for (const int fd : m_slotFds)
            ::close(fd);
        m_slotFds.clear();
    }
}

MachineLimits::~MachineLimits() {
    for (const int fd : m_slotFds)
        ::close(fd);
    if (m_pacingFd >= 0)
        ::close(m_pacingFd);
}

bool MachineLimits::holdSlot() {
    if (!shared() || m_heldSlot >= 0)
        return true;
    for (std::size_t i = 0; i < m_slotFds.size(); ++i) {
        if (::flock(m_slotFds[i], LOCK_EX | LOCK_NB) == 0) {
            m_heldSlot = int(i);
            return true;
        }
    }
    return false;
}

bool MachineLimits::releaseSlot() {
    if (m_heldSlot < 0)
        return false;
    ::flock(m_slotFds[std::size_t(m_heldSlot)], LOCK_UN);
    m_heldSlot = -1;
    return true;
}

template <typename Step> MachineLimits::Pace MachineLimits::paced(const Step &step) {
    if (!shared())
        return Pace::Go;
    const Locked lock(m_pacingFd, LOCK_PATIENCE);
    if (!lock.ok()) {
        m_stateError = std::string("flock: ") + std::strerror(errno);
        return lock.timedOut() ? Pace::Held : Pace::Unusable;
    }
    // The time is taken once the state is held: every time in it was taken before.
    const pacing::Clock::time_point now = pacing::Clock::now();
    std::array<std::uint8_t, pacing::STATE_SIZE> bytes{};
    const ssize_t size = ::pread(m_pacingFd, bytes.data(), bytes.size(), 0);
    if (size < 0) {
        m_stateError = std::string("pread: ") + std::strerror(errno);
        return Pace::Unusable;
    }
    // An empty or spoilt state starts afresh (the helper's own pacing still holds).
    pacing::Pacer pacer =
        pacing::Pacer::decode(bytes.data(), std::size_t(size), now).value_or(pacing::Pacer{});
    if (!step(pacer, now))
        return Pace::Bounded;
    // Written whole, as a record of its fixed size: the helper never makes the file longer.
    const std::vector<std::uint8_t> state = pacer.encode();
    if (state.size() > bytes.size()) {
        m_stateError = "more interfaces than the state holds";
        return Pace::Unusable;
    }
    bytes.fill(0);
    std::copy(state.begin(), state.end(), bytes.begin());
    const ssize_t written = ::pwrite(m_pacingFd, bytes.data(), bytes.size(), 0);
    if (written == ssize_t(bytes.size()))
        return Pace::Go;
    m_stateError = written < 0 ? std::string("pwrite: ") + std::strerror(errno)
                               : std::string("pwrite: written in part");
    return Pace::Unusable;
}

MachineLimits::Pace MachineLimits::discover(const std::string &interfaceName) {
    return paced([&](pacing::Pacer &pacer, pacing::Clock::time_point now) {
        if (!pacer.mayDiscover(interfaceName, now))
            return false;
        pacer.discovered(interfaceName, now);
        return true;
    });
}

MachineLimits::Pace MachineLimits::command() {
    return paced([&](pacing::Pacer &pacer, pacing::Clock::time_point now) {
        if (!pacer.mayCommand(now))
            return false;
        pacer.commanded(now);
        return true;
    });
}
