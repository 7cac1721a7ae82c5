#pragma once
// How often the program may make the helper send: at most 4 discoveries a second on
// each interface and 1000 commands a second in all. A member of the group may run the
// helper, so these bounds hold whoever drives it; the window and idevuva-cli stay far
// below them (a search every 2.5 s, one command per card).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pacing {

using Clock = std::chrono::steady_clock;

constexpr std::size_t DISCOVERIES_PER_INTERFACE = 4;
constexpr std::size_t COMMANDS = 1000;
constexpr Clock::duration WINDOW = std::chrono::seconds(1);
// The most interfaces a state holds, and its largest size as bytes (every command time and
// that many interfaces' windows, with room to spare): what the machine's state file holds.
constexpr std::size_t MAX_INTERFACES = 256;
constexpr std::size_t STATE_SIZE = 24 * 1024;

// At most `limit` events in any span of `window`: the times of the last `limit` ones.
class SlidingWindow {
public:
    SlidingWindow(std::size_t limit, Clock::duration window) : m_limit(limit), m_window(window) {}
    // True when one more event at `now` keeps within the bound.
    bool allows(Clock::time_point now) const;
    void record(Clock::time_point now);
    // True when no event of the last window is left (the window may be forgotten).
    bool idle(Clock::time_point now) const;
    const std::deque<Clock::time_point> &times() const { return m_times; }

private:
    std::size_t m_limit;
    Clock::duration m_window;
    std::deque<Clock::time_point> m_times; // oldest first, at most m_limit
};

// The bounds of one helper, or of every helper of the machine when they share one state
// (see machinelimits.h): a window per interface for discoveries, one for commands.
class Pacer {
public:
    // The state as bytes (the times on the steady clock, which every process of the
    // machine shares), at most STATE_SIZE of them, and back; nothing from bytes that are
    // not such a state. Read at `now`, a time outside [now - WINDOW, now] is left out: an
    // older one no longer counts, and a later one cannot have been written by a helper
    // (it takes its time once it holds the state), so it would only hold the bounds shut.
    std::vector<std::uint8_t> encode() const;
    static std::optional<Pacer> decode(const std::uint8_t *data, std::size_t size,
                                       Clock::time_point now);

    bool mayDiscover(const std::string &interfaceName, Clock::time_point now);
    void discovered(const std::string &interfaceName, Clock::time_point now);
    bool mayCommand(Clock::time_point now) const { return m_commands.allows(now); }
    void commanded(Clock::time_point now) { m_commands.record(now); }

private:
    std::map<std::string, SlidingWindow> m_discoveries;
    SlidingWindow m_commands{COMMANDS, WINDOW};
};

} // namespace pacing
