#include "machinelimits.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace {

// Holds an exclusive lock on a descriptor for as long as it lives.
class Locked {
public:
    explicit Locked(int fd) : m_fd(fd) {
        while ((m_ok = ::flock(fd, LOCK_EX) == 0) == false && errno == EINTR) {
        }
    }
    ~Locked() {
        if (m_ok)
            ::flock(m_fd, LOCK_UN);
    }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
    bool ok() const { return m_ok; }

private:
    int m_fd;
    bool m_ok = false;
};

// The largest state: every command time and a few hundred interfaces' windows.
constexpr std::size_t MAX_STATE = 64 * 1024;

} // namespace

MachineLimits::MachineLimits(const std::string &directory) {
    for (std::size_t i = 0; i < MAX_SLOTS; ++i) {
        const std::string path = directory + "/slot-" + std::to_string(i);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            break;
        m_slotFds.push_back(fd);
    }
    if (!m_slotFds.empty())
        m_pacingFd = ::open((directory + "/pacing").c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (m_pacingFd < 0) {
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

template <typename Step> bool MachineLimits::paced(const Step &step) {
    if (!shared())
        return true;
    const Locked lock(m_pacingFd);
    if (!lock.ok())
        return false;
    std::array<std::uint8_t, MAX_STATE> bytes{};
    const ssize_t size = ::pread(m_pacingFd, bytes.data(), bytes.size(), 0);
    if (size < 0)
        return false;
    // An empty or spoilt state starts afresh (the helper's own pacing still holds).
    pacing::Pacer pacer =
        pacing::Pacer::decode(bytes.data(), std::size_t(size)).value_or(pacing::Pacer{});
    if (!step(pacer))
        return false;
    const std::vector<std::uint8_t> state = pacer.encode();
    return ::pwrite(m_pacingFd, state.data(), state.size(), 0) == ssize_t(state.size());
}

bool MachineLimits::discover(const std::string &interfaceName, pacing::Clock::time_point now) {
    return paced([&](pacing::Pacer &pacer) {
        if (!pacer.mayDiscover(interfaceName, now))
            return false;
        pacer.discovered(interfaceName, now);
        return true;
    });
}

bool MachineLimits::command(pacing::Clock::time_point now) {
    return paced([&](pacing::Pacer &pacer) {
        if (!pacer.mayCommand(now))
            return false;
        pacer.commanded(now);
        return true;
    });
}
