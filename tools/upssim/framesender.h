#pragma once
// The outgoing queue. Frames leave in the order they were queued, as fast as possible,
// but after every burst of frames the queue pauses briefly: a virtual Ethernet pair
// drops frames once the receiving side's backlog (net.core.netdev_max_backlog, 1000 by
// default) overflows, and thousands of cards answer one discovery at the same moment.

#include "eventloop.h"
#include "pcapport.h"
#include "simulatedcard.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

class FrameSender {
public:
    // A burst of 400 cannot fill a backlog of 1000 frames even when the receiving side
    // falls behind, and a millisecond is ample for it to drain one.
    struct Pacing {
        int burst = 400;                    // frames sent back to back
        std::chrono::milliseconds pause{1}; // quiet time after a full burst
    };

    FrameSender(EventLoop &loop, PcapPort &port, Pacing pacing);
    ~FrameSender();
    FrameSender(const FrameSender &) = delete;
    FrameSender &operator=(const FrameSender &) = delete;

    // Queues the frames and sends what the pacing allows right away.
    void enqueue(std::vector<EthernetFrame> frames);

    std::size_t pending() const { return m_queue.size(); }
    std::uint64_t sent() const { return m_sent; }
    std::uint64_t failed() const { return m_failed; }

private:
    void sendSome();
    void pauseFor(std::chrono::milliseconds pause);

    EventLoop &m_loop;
    PcapPort &m_port;
    const Pacing m_pacing;
    std::deque<EthernetFrame> m_queue;
    bool m_paused = false;
    EventLoop::TimerId m_timer = 0;
    int m_sentInBurst = 0;
    EventLoop::Clock::time_point m_lastSend{};
    std::uint64_t m_sent = 0;
    std::uint64_t m_failed = 0;
};
