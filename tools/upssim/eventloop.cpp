/*
 * Runs a poll() loop over the registered file descriptors. It sleeps until the earliest timer is
 * due, then in each round dispatches the ready descriptors and then the due timers. Watches live
 * in a map keyed by fd and carry a serial, so that a callback which removes or replaces a watch
 * stops a stale dispatch. Timers are keyed by deadline and id, with a second map from id to
 * deadline so cancelTimer can find them. The signals chosen in quitOnSignals arrive on a signalfd
 * and set the quit flag.
 */
#include "eventloop.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

EventLoop::~EventLoop() {
    if (m_signalFd >= 0)
        ::close(m_signalFd);
}

void EventLoop::addWatch(int fd, short events, std::function<void(short)> onReady) {
    // operator[] creates or overwrites the entry for fd; the fresh serial makes run() skip a
    // readiness result that was polled for the watch this one replaces.
    Watch &watch = m_watches[fd];
    watch.events = events;
    watch.serial = m_nextWatchSerial++;
    watch.onReady = std::move(onReady);
}

void EventLoop::addReader(int fd, std::function<void()> onReadable) {
    addWatch(fd, POLLIN, [onReadable = std::move(onReadable)](short) { onReadable(); });
}

void EventLoop::removeWatch(int fd) {
    m_watches.erase(fd);
}

EventLoop::TimerId EventLoop::addTimer(Clock::duration delay, std::function<void()> callback) {
    const TimerId id = m_nextTimerId++;
    const Clock::time_point deadline = Clock::now() + delay;
    // Keying by deadline and then id makes timers with equal deadlines run in the order they were
    // added, since ids only grow.
    m_timers.emplace(TimerKey(deadline, id), std::move(callback));
    m_timerDeadlines.emplace(id, deadline);
    return id;
}

void EventLoop::cancelTimer(TimerId id) {
    const auto found = m_timerDeadlines.find(id);
    if (found == m_timerDeadlines.end())
        return;
    // The stored deadline rebuilds the exact map key; an id that has already fired or been
    // cancelled is not found above and is ignored.
    m_timers.erase(TimerKey(found->second, id));
    m_timerDeadlines.erase(found);
}

std::optional<std::string> EventLoop::quitOnSignals(const std::vector<int> &signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : signals)
        sigaddset(&set, signal);
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0)
        return std::string("sigprocmask: ") + std::strerror(errno);
    // Passing m_signalFd (-1 on the first call) makes signalfd create a new descriptor; on a later
    // call it replaces the mask of the existing one.
    const int fd = ::signalfd(m_signalFd, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0)
        return std::string("signalfd: ") + std::strerror(errno);
    m_signalFd = fd;
    addReader(m_signalFd, [this] { readSignal(); });
    return std::nullopt;
}

void EventLoop::readSignal() {
    signalfd_siginfo info{};
    // The fd is nonblocking, so the loop drains every queued signal and stops when read fails; the
    // last signal read is the one kept.
    while (::read(m_signalFd, &info, sizeof info) == ssize_t(sizeof info)) {
        m_quitSignal = int(info.ssi_signo);
        m_quit = true;
    }
}

int EventLoop::pollTimeoutMs() const {
    if (m_timers.empty())
        return -1;
    const Clock::duration left = m_timers.begin()->first.first - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    // Rounded up, so that poll() never wakes before the timer is due.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // Capped at one minute: a timer due in 90 s gives 60000, and poll just wakes early and the
    // timeout is recomputed.
    return ms > 60000 ? 60000 : int(ms);
}

void EventLoop::runDueTimers() {
    // Only the timers due now run; those they add wait for the next round.
    const Clock::time_point now = Clock::now();
    // The keys are collected first because callbacks may add or cancel timers, which would disturb
    // an iteration over m_timers itself.
    std::vector<TimerKey> due;
    for (auto it = m_timers.begin(); it != m_timers.end() && it->first.first <= now; ++it)
        due.push_back(it->first);
    for (const TimerKey &key : due) {
        const auto found = m_timers.find(key);
        if (found == m_timers.end())
            continue; // cancelled by an earlier timer of this round
        // The timer is removed from both maps before the call, so a callback that cancels its own
        // id or adds timers cannot touch this entry.
        std::function<void()> callback = std::move(found->second);
        m_timers.erase(found);
        m_timerDeadlines.erase(key.second);
        callback();
        if (m_quit)
            return;
    }
}

std::optional<std::string> EventLoop::run() {
    m_quit = false;
    std::vector<pollfd> polled;
    std::vector<std::uint64_t> serials;
    while (!m_quit) {
        polled.clear();
        serials.clear();
        // The fd list is rebuilt every round because callbacks may have added or removed watches
        // since the last poll.
        for (const auto &[fd, watch] : m_watches) {
            polled.push_back(pollfd{fd, watch.events, 0});
            serials.push_back(watch.serial);
        }
        const int rc = ::poll(polled.data(), nfds_t(polled.size()), pollTimeoutMs());
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            return std::string("poll: ") + std::strerror(errno);
        }
        // rc > 0 only skips the scan when poll timed out. The scan stops as soon as a callback
        // quits, leaving later ready fds and the timers undispatched.
        for (std::size_t i = 0; i < polled.size() && rc > 0 && !m_quit; ++i) {
            if (polled[i].revents == 0)
                continue;
            const auto found = m_watches.find(polled[i].fd);
            if (found == m_watches.end() || found->second.serial != serials[i])
                continue; // removed or replaced by an earlier callback
            // A copy: the callback may remove or replace its own watch.
            const std::function<void(short)> onReady = found->second.onReady;
            onReady(polled[i].revents);
        }
        if (!m_quit)
            runDueTimers();
    }
    return std::nullopt;
}
