#pragma once
// Reads the capture helper's channel on a thread of its own while one request runs, so
// that a burst of thousands of replies never waits in the helper (whose capture ring
// would overflow) for the window's thread to have time: the replies wait here, in
// order, until the window's thread takes them. The reader stops at the request's End
// or at a message that ends the channel, and keeps nothing of later requests.
//
// Only the messages, the stop request and the wake-up are shared, all under one lock;
// the channel stays its owner's, who must stop() the reader before closing it.

#include "capturehelper.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class ChannelReader {
public:
    // Messages held before the reader stops reading and leaves the rest in the channel
    // (the helper then waits): about 20 MiB.
    static constexpr std::size_t MAX_WAITING = 65536;
    // Messages read in one go before the stop request and the store's size are looked
    // at again: the store holds fewer than MAX_WAITING + SLICE.
    static constexpr std::size_t SLICE = 256;

    ChannelReader();
    ~ChannelReader();
    ChannelReader(const ChannelReader &) = delete;
    ChannelReader &operator=(const ChannelReader &) = delete;

    // A descriptor that turns readable when messages wait and none were waiting before
    // (an event counter: take() clears it); -1 when it could not be made, and then
    // start() always fails.
    int readyFd() const { return m_ready; }

    // Starts reading `channel` for request `id`; false when no thread could start.
    bool start(int channel, std::uint32_t id);
    // Stops the reader and waits for its thread; what waits is dropped.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    // Up to `most` waiting messages, oldest first.
    std::vector<CaptureHelper::Message> take(std::size_t most);
    // How many messages wait now.
    std::size_t waiting() const;

private:
    void run(int channel, std::uint32_t id);
    // Reads what the channel holds now (a slice at most); true when the reading is over.
    bool readSome(int channel, std::uint32_t id);
    void signal(int fd);

    int m_ready = -1;     // eventfd: messages wait
    int m_attention = -1; // eventfd: stop, or room again
    std::thread m_thread;

    mutable std::mutex m_mutex;
    std::deque<CaptureHelper::Message> m_waiting; // guarded by m_mutex
    bool m_signalled = false;                     // guarded: m_ready was written since take()
    bool m_stopping = false;                      // guarded
};
