/*
 * Keeps and stores the bounds on how often sends may go. A SlidingWindow holds the newest event
 * times and answers whether one more fits within a window, and Pacer keeps one window for commands
 * and one per interface name for discoveries. encode lays a Pacer out as little-endian bytes.
 * decode rebuilds one through Reader at a given time: it refuses any record whose layout or counts
 * do not fit, and drops times outside the last window.
 */
#include "pacing.h"

namespace pacing {
namespace {

constexpr std::uint32_t MAGIC = 0x50564449; // "IDVP"
constexpr std::size_t MAX_NAME = 15;        // IFNAMSIZ - 1

void put32(std::vector<std::uint8_t> &out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(value >> shift));
}

// The tick count is written as its unsigned bit pattern, so a negative count comes back unchanged
// through the 8-byte read and the signed cast in Reader::window.
void put64(std::vector<std::uint8_t> &out, std::int64_t value) {
    for (int shift = 0; shift < 64; shift += 8)
        out.push_back(std::uint8_t(std::uint64_t(value) >> shift));
}

void putTimes(std::vector<std::uint8_t> &out, const std::deque<Clock::time_point> &times) {
    put32(out, std::uint32_t(times.size()));
    for (const Clock::time_point time : times)
        put64(out, std::int64_t(time.time_since_epoch().count()));
}

// Reads little-endian numbers off the front of a buffer; false once it runs out.
class Reader {
public:
    Reader(const std::uint8_t *data, std::size_t size) : m_data(data), m_left(size) {}
    // Assembles `bytes` bytes lowest first: 0x34, 0x12 with bytes = 2 give 0x1234. Nothing is
    // consumed when too few are left.
    bool number(std::uint64_t &value, int bytes) {
        if (m_left < std::size_t(bytes))
            return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t(m_data[i]) << (8 * i);
        m_data += bytes;
        m_left -= std::size_t(bytes);
        return true;
    }
    bool text(std::string &value, std::size_t size) {
        if (m_left < size)
            return false;
        value.assign(reinterpret_cast<const char *>(m_data), size);
        m_data += size;
        m_left -= size;
        return true;
    }
    // A window of at most `limit` times, oldest first; those outside [now - WINDOW, now]
    // are left out.
    bool window(SlidingWindow &window, std::size_t limit, Clock::time_point now) {
        std::uint64_t count = 0;
        // A count above the window's limit means the bytes are not a state, so the whole decode
        // fails rather than trimming it.
        if (!number(count, 4) || count > limit)
            return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint64_t ticks = 0;
            if (!number(ticks, 8))
                return false;
            const Clock::time_point time{Clock::duration(std::int64_t(ticks))};
            if (time <= now && time >= now - WINDOW)
                window.record(time);
        }
        return true;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_left;
};

} // namespace

// With limit 4 and a one-second window, events at 0, 0.2, 0.4 and 0.6 s refuse a fifth at 0.9 s
// (0.9 s since the oldest) and allow it at 1.0 s.
bool SlidingWindow::allows(Clock::time_point now) const {
    // The event `limit` back must lie a whole window before this one.
    return m_times.size() < m_limit || now - m_times.front() >= m_window;
}

void SlidingWindow::record(Clock::time_point now) {
    m_times.push_back(now);
    // Only the newest m_limit times matter to allows, so older ones are dropped.
    while (m_times.size() > m_limit)
        m_times.pop_front();
}

bool SlidingWindow::idle(Clock::time_point now) const {
    return m_times.empty() || now - m_times.back() >= m_window;
}

bool Pacer::mayDiscover(const std::string &interfaceName, Clock::time_point now) {
    // Windows of interfaces that have been quiet for a second are forgotten, so that
    // interfaces that come and go under new names do not pile up.
    for (auto it = m_discoveries.begin(); it != m_discoveries.end();)
        it = it->second.idle(now) ? m_discoveries.erase(it) : std::next(it);
    const auto window = m_discoveries.find(interfaceName);
    return window == m_discoveries.end() || window->second.allows(now);
}

void Pacer::discovered(const std::string &interfaceName, Clock::time_point now) {
    m_discoveries.try_emplace(interfaceName, DISCOVERIES_PER_INTERFACE, WINDOW)
        .first->second.record(now);
}

// Each list of times is a 4-byte count and 8-byte ticks; each name is a length byte and its bytes.
// At the bounds this comes to 4 + 4 + 1000×8 = 8008 bytes, plus 256 × (1 + 15 + 4 + 4×8) = 13312,
// under STATE_SIZE.
std::vector<std::uint8_t> Pacer::encode() const {
    std::vector<std::uint8_t> out;
    put32(out, MAGIC);
    putTimes(out, m_commands.times());
    put32(out, std::uint32_t(m_discoveries.size()));
    for (const auto &[name, window] : m_discoveries) {
        out.push_back(std::uint8_t(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        putTimes(out, window.times());
    }
    return out;
}

std::optional<Pacer> Pacer::decode(const std::uint8_t *data, std::size_t size,
                                   Clock::time_point now) {
    Reader reader(data, size);
    Pacer pacer;
    std::uint64_t magic = 0;
    std::uint64_t interfaces = 0;
    if (!reader.number(magic, 4) || magic != MAGIC ||
        !reader.window(pacer.m_commands, COMMANDS, now) || !reader.number(interfaces, 4) ||
        interfaces > MAX_INTERFACES)
        return std::nullopt;
    // Bytes left after the last interface are never read, so the zero padding after a record
    // written whole is accepted.
    for (std::uint64_t i = 0; i < interfaces; ++i) {
        std::uint64_t length = 0;
        std::string name;
        if (!reader.number(length, 1) || length == 0 || length > MAX_NAME ||
            !reader.text(name, std::size_t(length)))
            return std::nullopt;
        // A name that appears twice adds its times to the window already made, which record trims
        // to the limit.
        SlidingWindow &window =
            pacer.m_discoveries.try_emplace(name, DISCOVERIES_PER_INTERFACE, WINDOW).first->second;
        if (!reader.window(window, DISCOVERIES_PER_INTERFACE, now))
            return std::nullopt;
    }
    return pacer;
}

} // namespace pacing
