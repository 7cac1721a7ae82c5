#include "pacing.h"

namespace pacing {

bool SlidingWindow::allows(Clock::time_point now) const {
    // The event `limit` back must lie a whole window before this one.
    return m_times.size() < m_limit || now - m_times.front() >= m_window;
}

void SlidingWindow::record(Clock::time_point now) {
    m_times.push_back(now);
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

} // namespace pacing
