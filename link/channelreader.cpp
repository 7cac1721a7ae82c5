/*
 * Runs a thread that drains the helper's channel into a locked queue for one request at a time,
 * and wakes the owner through two event counters. start() launches run(), which polls the channel
 * together with the attention counter. readSome() reads at most a slice, skips messages that
 * belong to other requests, queues the rest and writes m_ready only for the first batch since the
 * last take(). take() hands messages out oldest first and writes m_attention when it frees room,
 * so run() polls the channel again. stop() raises the flag, wakes and joins the thread, then drops
 * whatever waits.
 */
#include "channelreader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

// True for every kind except Reply, Other and Again; readSome() queues such a message and then
// reports the reading over.
bool endsReading(CaptureHelper::Message::Kind kind) {
    using Kind = CaptureHelper::Message::Kind;
    return kind != Kind::Reply && kind != Kind::Other && kind != Kind::Again;
}

// One read resets an eventfd counter to zero; only EINTR is retried, and on an empty nonblocking
// counter the read fails with EAGAIN and returns.
void drainCounter(int fd) {
    std::uint64_t count = 0;
    while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

} // namespace

ChannelReader::ChannelReader()
    : m_ready(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_attention(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ChannelReader::~ChannelReader() {
    stop();
    for (const int fd : {m_ready, m_attention}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool ChannelReader::start(int channel, std::uint32_t id) {
    stop();
    if (m_ready < 0 || m_attention < 0 || channel < 0)
        return false;
    // Clears a wake-up left from an earlier request, so the new thread's first poll does not
    // return for nothing.
    drainCounter(m_attention);
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = false;
    }
    try {
        m_thread = std::thread([this, channel, id] { run(channel, id); });
    } catch (const std::system_error &) {
        return false; // no thread to be had: the caller reads on its own
    }
    return true;
}

void ChannelReader::stop() {
    if (m_thread.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        // Wakes the blocked poll so run() sees m_stopping even when the channel stays silent.
        signal(m_attention);
        m_thread.join();
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_waiting.clear();
    m_signalled = false;
    // Resets m_ready, so readyFd() is not left readable for messages that were just dropped.
    if (m_ready >= 0)
        drainCounter(m_ready);
}

std::size_t ChannelReader::waiting() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting.size();
}

std::vector<CaptureHelper::Message> ChannelReader::take(std::size_t most) {
    if (m_ready >= 0)
        drainCounter(m_ready);
    std::vector<CaptureHelper::Message> taken;
    bool roomAgain = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // A full store means run() stopped polling the channel; it needs a wake once taking brings
        // the store below the limit, e.g. 65536 waiting, take(256) leaves 65280.
        roomAgain = m_waiting.size() >= MAX_WAITING;
        const std::size_t count = std::min(most, m_waiting.size());
        taken.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            taken.push_back(std::move(m_waiting.front()));
            m_waiting.pop_front();
        }
        // The next message signals again once all are taken; while some are left, the
        // taker comes back on its own.
        m_signalled = !m_waiting.empty();
        roomAgain = roomAgain && m_waiting.size() < MAX_WAITING;
    }
    if (roomAgain)
        signal(m_attention);
    return taken;
}

void ChannelReader::signal(int fd) {
    const std::uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void ChannelReader::run(int channel, std::uint32_t id) {
    for (;;) {
        bool full = false;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping)
                return;
            full = m_waiting.size() >= MAX_WAITING;
        }
        // While full, the channel is polled with no events, so the reader only waits for
        // m_attention and the helper's output stays in the channel.
        pollfd watched[2] = {{m_attention, POLLIN, 0}, {channel, short(full ? 0 : POLLIN), 0}};
        if (::poll(watched, 2, -1) < 0 && errno != EINTR)
            return; // cannot happen with valid descriptors; the owner's deadline ends it
        if ((watched[0].revents & POLLIN) != 0)
            drainCounter(m_attention);
        if ((watched[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && readSome(channel, id))
            return;
    }
}

bool ChannelReader::readSome(int channel, std::uint32_t id) {
    std::vector<CaptureHelper::Message> read;
    bool over = false;
    // At most SLICE per call before the stop flag and store size are checked again; Again means
    // nothing more is readable now.
    for (std::size_t i = 0; i < SLICE && !over; ++i) {
        CaptureHelper::Message message = CaptureHelper::readMessage(channel, id);
        if (message.kind == CaptureHelper::Message::Kind::Again)
            break;
        if (message.kind == CaptureHelper::Message::Kind::Other)
            continue; // an earlier request's, not for anyone now
        over = endsReading(message.kind);
        read.push_back(std::move(message));
    }
    if (read.empty())
        return over;
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (CaptureHelper::Message &message : read)
            m_waiting.push_back(std::move(message));
        // Only the first batch since take() writes m_ready; later batches rely on the taker coming
        // back while messages remain.
        wake = !m_signalled;
        m_signalled = true;
    }
    if (wake)
        signal(m_ready);
    return over;
}
