#pragma once
// Measures how long the thread's event loop went without handling events: a 20 ms
// timer ticks while the object lives, and the longest stretch between two ticks (or
// since the last one) is kept. A window that blocks its thread shows as a long gap.

#include "support/testtime.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

// A window that blocks its thread shows a gap of seconds (a search lasts 2.5 s, a
// command up to 3 s). On a quiet machine the gaps stay well under 100 ms; the test pass
// runs three suites at once on two cores, where being scheduled out alone can take
// 100 ms, so a plain build allows 150 ms, scaled like every other deadline of the tests.
inline qint64 loopGapLimitMs() {
    return testtime::ms(150);
}

class LoopGap {
public:
    static constexpr int TICK_MS = 20;

    LoopGap() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
            ++m_ticks;
        });
        m_timer.start(TICK_MS);
    }
    LoopGap(const LoopGap &) = delete;
    LoopGap &operator=(const LoopGap &) = delete;

    // The longest gap in milliseconds, the one still open included.
    qint64 longest() const { return std::max(m_longest, m_clock.elapsed() - m_last); }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_ticks = 0;
};
