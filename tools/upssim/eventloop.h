#pragma once
// A single-threaded event loop built on poll(): file descriptors to watch (the capture
// now, a TCP listener and its connections later), a timer queue, and SIGTERM/SIGINT
// delivered through a signalfd so that they end the loop in an orderly way.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class EventLoop {
public:
    using Clock = std::chrono::steady_clock;
    using TimerId = std::uint64_t;

    EventLoop() = default;
    ~EventLoop();
    EventLoop(const EventLoop &) = delete;
    EventLoop &operator=(const EventLoop &) = delete;

    // Calls `onReady` with the poll revents whenever `fd` reports any of `events`
    // (POLLIN, POLLOUT, ...; errors and hang-ups are always reported). Replaces an
    // earlier watch of the same fd. The loop does not own the fd.
    void addWatch(int fd, short events, std::function<void(short revents)> onReady);
    // The common case: call `onReadable` when `fd` has something to read.
    void addReader(int fd, std::function<void()> onReadable);
    // Safe to call from any callback, including the fd's own.
    void removeWatch(int fd);

    // Runs `callback` once, `delay` from now (at millisecond resolution). Timers with the same
    // deadline run in the order they were added.
    TimerId addTimer(Clock::duration delay, std::function<void()> callback);
    void cancelTimer(TimerId id);

    // Blocks the signals for normal delivery and quits the loop when one arrives.
    // Call before starting threads. Returns the reason when the signalfd cannot be made.
    std::optional<std::string> quitOnSignals(const std::vector<int> &signals);

    // Watches and fires until quit(); returns the reason when poll() fails.
    std::optional<std::string> run();
    void quit() { m_quit = true; }
    // The signal that ended the loop, or 0.
    int quitSignal() const { return m_quitSignal; }

private:
    struct Watch {
        short events = 0;
        std::uint64_t serial = 0; // tells a replaced watch from the one polled
        std::function<void(short)> onReady;
    };
    using TimerKey = std::pair<Clock::time_point, TimerId>;

    // The milliseconds until the first timer is due, or -1 when there is no timer.
    int pollTimeoutMs() const;
    void runDueTimers();
    void readSignal();

    std::map<int, Watch> m_watches;
    std::uint64_t m_nextWatchSerial = 1;
    std::map<TimerKey, std::function<void()>> m_timers;
    std::unordered_map<TimerId, Clock::time_point> m_timerDeadlines;
    TimerId m_nextTimerId = 1;
    int m_signalFd = -1;
    int m_quitSignal = 0;
    bool m_quit = false;
};
