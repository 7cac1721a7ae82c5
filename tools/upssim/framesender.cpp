/*
 * Sends frames from a first-in, first-out queue in paced bursts. enqueue appends and, unless a
 * pause is pending, calls sendSome. sendSome sends until the queue empties, the burst limit is
 * reached or the port reports Busy. The last two arm a one-shot timer through pauseFor; when it
 * fires it clears the pause, resets the burst count and resumes sending.
 */
#include "framesender.h"

#include <cstdio>

FrameSender::FrameSender(EventLoop &loop, PcapPort &port, Pacing pacing)
    : m_loop(loop), m_port(port), m_pacing(pacing) {}

// The pause timer captures this, so a pending one must be cancelled here; m_timer is meaningful
// only while m_paused is set.
FrameSender::~FrameSender() {
    if (m_paused)
        m_loop.cancelTimer(m_timer);
}

void FrameSender::enqueue(std::vector<EthernetFrame> frames) {
    for (EthernetFrame &frame : frames)
        m_queue.push_back(std::move(frame));
    if (!m_paused)
        sendSome();
}

void FrameSender::pauseFor(std::chrono::milliseconds pause) {
    m_paused = true;
    m_timer = m_loop.addTimer(pause, [this] {
        m_paused = false;
        m_sentInBurst = 0;
        sendSome();
    });
}

void FrameSender::sendSome() {
    // A quiet spell as long as a pause lets the receiving side drain as well.
    if (EventLoop::Clock::now() - m_lastSend >= m_pacing.pause)
        m_sentInBurst = 0;
    while (!m_queue.empty()) {
        if (m_sentInBurst >= m_pacing.burst) {
            pauseFor(m_pacing.pause);
            return;
        }
        const EthernetFrame &frame = m_queue.front();
        const PcapPort::SendResult result = m_port.send(frame.data(), frame.size());
        if (result == PcapPort::SendResult::Busy) {
            pauseFor(m_pacing.pause);
            return;
        }
        if (result == PcapPort::SendResult::Failed) {
            ++m_failed;
            std::fprintf(stderr, "upssim: %s\n", m_port.lastError().c_str());
        } else {
            ++m_sent;
        }
        // A Failed frame is counted and dropped, not retried; a Busy frame stays at the front for
        // the next attempt.
        m_queue.pop_front();
        ++m_sentInBurst;
        m_lastSend = EventLoop::Clock::now();
    }
}
