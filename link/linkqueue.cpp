#include "linkqueue.h"

#include <QElapsedTimer>
#include <QSocketNotifier>

namespace {

// The share of one event-loop turn that replies may take before the window gets its
// turn back (a frame is about 16 ms): a burst is handed over in large batches, and the
// window still paints and answers in between.
constexpr qint64 TURN_SHARE_NS = 3'000'000;
// Replies taken from the reader at once.
constexpr std::size_t TAKE_AT_ONCE = 64;

} // namespace

LinkQueue::LinkQueue(CaptureHelper &helper, QObject *parent) : QObject(parent), m_helper(helper) {
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        m_reader.stop(); // before the channel closes
        finish(m_helper.abandon(QStringLiteral("no end of the request in time")));
    });
    m_takeMore.setSingleShot(true);
    m_takeMore.setInterval(0);
    connect(&m_takeMore, &QTimer::timeout, this, &LinkQueue::takeReplies);
    if (m_reader.readyFd() >= 0) {
        m_readerReady =
            std::make_unique<QSocketNotifier>(m_reader.readyFd(), QSocketNotifier::Read);
        connect(m_readerReady.get(), &QSocketNotifier::activated, this, &LinkQueue::takeReplies);
    }
}

LinkQueue::~LinkQueue() {
    m_reader.stop();
    m_notifier.reset();
    m_readerReady.reset();
}

void LinkQueue::enqueue(Job job) {
    m_waiting.push_back(std::move(job));
    if (m_current == nullptr)
        startNext();
}

void LinkQueue::clear() {
    m_waiting.clear();
    if (m_current != nullptr) {
        m_current.reset();
        m_limit.stop();
        m_takeMore.stop();
        m_reader.stop();
        m_notifier.reset();
        m_helper.abandon(QStringLiteral("the request was dropped"));
    }
}

void LinkQueue::watchChannel() {
    const int channel = m_helper.channel();
    if (m_notifier == nullptr || m_notifier->socket() != channel || channel < 0) {
        m_notifier.reset();
        if (channel < 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(channel, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &LinkQueue::readReplies);
    }
    // Never two readers of one channel.
    m_notifier->setEnabled(!m_reader.isRunning());
}

void LinkQueue::startNext() {
    while (m_current == nullptr && !m_waiting.empty()) {
        auto job = std::make_unique<Job>(std::move(m_waiting.front()));
        m_waiting.pop_front();
        if (job->context.isNull())
            continue; // its asker is gone
        job->request.deadlineMs = std::uint32_t(std::clamp<long long>(
            job->window.count(), capture::MIN_DEADLINE_MS, capture::MAX_DEADLINE_MS));
        m_current = std::move(job);
        // A helper that failed earlier has closed its channel: stop watching it before
        // begin() may start a new one on the same descriptor number.
        if (m_helper.channel() < 0)
            m_notifier.reset();
        const CaptureHelper::Outcome begun = m_helper.begin(m_current->request);
        if (begun.failure != CaptureHelper::Failure::None) {
            m_notifier.reset();
            // Reported from the event loop, as every other outcome is.
            QTimer::singleShot(0, this, [this, begun] { finish(begun); });
            return;
        }
        if (m_notifier != nullptr)
            m_notifier->setEnabled(false);
        // Without a thread of its own, this thread reads the channel as it did when idle.
        if (!m_reader.start(m_helper.channel(), m_current->request.id))
            watchChannel();
        m_limit.start(int((std::chrono::milliseconds(m_current->request.deadlineMs) +
                           m_current->lead + CaptureHelper::ANSWER_MARGIN)
                              .count()));
    }
}

void LinkQueue::takeReplies() {
    QElapsedTimer turn;
    turn.start();
    const Job *job = m_current.get();
    if (job == nullptr || !m_reader.isRunning()) {
        m_reader.take(0); // a late signal: nothing for anyone
        return;
    }
    while (job != nullptr && m_current.get() == job && m_reader.isRunning()) {
        std::vector<CaptureHelper::Message> messages = m_reader.take(TAKE_AT_ONCE);
        for (CaptureHelper::Message &message : messages) {
            // A reply's receiver may have dropped the request, or begun another.
            if (m_current.get() != job || !pass(message))
                return;
        }
        if (messages.size() < TAKE_AT_ONCE)
            return; // all taken: the reader signals the next
        if (turn.nsecsElapsed() >= TURN_SHARE_NS) {
            m_takeMore.start();
            return;
        }
    }
}

bool LinkQueue::pass(CaptureHelper::Message &message) {
    using Kind = CaptureHelper::Message::Kind;
    switch (message.kind) {
    case Kind::Reply:
        if (!m_current->context.isNull() && m_current->onReply)
            m_current->onReply(message.reply);
        return true;
    case Kind::Other:
    case Kind::Again:
        return true;
    case Kind::Ended:
        m_reader.stop();
        finish({});
        return false;
    default:
        m_reader.stop(); // before the channel closes
        finish(m_helper.failureOf(message));
        return false;
    }
}

void LinkQueue::readReplies() {
    // A burst of thousands of replies is taken in slices: the channel stays readable,
    // so the notifier comes back at once, and the window gets its turn in between.
    constexpr int SLICE_REPLIES = 256;
    int taken = 0;
    while (m_current != nullptr) {
        if (++taken > SLICE_REPLIES)
            return;
        capture::Reply reply;
        CaptureHelper::Outcome failure;
        switch (m_helper.readOne(m_current->request.id, reply, failure)) {
        case CaptureHelper::Read::Again:
            return;
        case CaptureHelper::Read::Reply:
            if (!m_current->context.isNull() && m_current->onReply)
                m_current->onReply(reply);
            continue;
        case CaptureHelper::Read::Ended:
            finish({});
            return;
        case CaptureHelper::Read::Failed:
            m_notifier.reset();
            finish(failure);
            return;
        }
    }
    // No request under way: whatever the helper says now is not for anyone, or it
    // closed its end.
    capture::Reply reply;
    CaptureHelper::Outcome failure;
    if (m_helper.readOne(0, reply, failure) == CaptureHelper::Read::Failed)
        m_notifier.reset();
}

void LinkQueue::finish(const CaptureHelper::Outcome &outcome) {
    m_limit.stop();
    m_takeMore.stop();
    m_reader.stop();
    if (m_current == nullptr)
        return;
    const std::unique_ptr<Job> done = std::move(m_current);
    if (outcome.failure != CaptureHelper::Failure::None)
        m_notifier.reset();
    else
        watchChannel(); // idle: a helper that ends now is noticed
    if (!done->context.isNull() && done->onDone)
        done->onDone(outcome);
    startNext();
}
