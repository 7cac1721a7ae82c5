#pragma once
// Requests to the capture helper, one after the other, without blocking the thread
// that asks: each is sent when the one before it has ended, its replies arrive through
// the event loop (a reader thread takes them off the helper's channel as they come, and
// the asking thread is handed them a few milliseconds' worth at a time), and a helper
// that stops answering is given up after the request's deadline and a margin.

#include "capturehelper.h"
#include "channelreader.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

class QSocketNotifier;

class LinkQueue : public QObject {
    Q_OBJECT

public:
    struct Job {
        capture::Request request;
        // The request's deadline counts from when it is sent.
        std::chrono::milliseconds window{0};
        // How long the helper may take before its deadline starts (an address probe's
        // sends).
        std::chrono::milliseconds lead{0};
        QPointer<QObject> context; // the job is dropped when this goes
        std::function<void(const capture::Reply &)> onReply;
        std::function<void(const CaptureHelper::Outcome &)> onDone;
    };

    explicit LinkQueue(CaptureHelper &helper, QObject *parent = nullptr);
    ~LinkQueue() override;

    void enqueue(Job job);
    // True while a request runs or waits.
    bool isBusy() const { return m_current != nullptr || !m_waiting.empty(); }
    // Drops every waiting request and the one under way (its helper is stopped).
    void clear();

private:
    void startNext();
    // Hands the current request what the reader holds, for a few milliseconds at most.
    void takeReplies();
    // Reads the channel on this thread: while no request runs (a helper that ends is
    // noticed), or for a request when no reader thread could start.
    void readReplies();
    // Passes one message on; false once it ended the request.
    bool pass(CaptureHelper::Message &message);
    void finish(const CaptureHelper::Outcome &outcome);
    void watchChannel();

    CaptureHelper &m_helper;
    std::deque<Job> m_waiting;
    std::unique_ptr<Job> m_current;
    std::unique_ptr<QSocketNotifier> m_notifier; // the channel, read on this thread
    ChannelReader m_reader;
    std::unique_ptr<QSocketNotifier> m_readerReady;
    QTimer m_takeMore; // replies left after a turn's share
    QTimer m_limit;
};
