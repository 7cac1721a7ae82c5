#pragma once
// Requests to the capture helper, one after the other, without blocking the thread
// that asks: each is sent when the one before it has ended, its replies arrive through
// the event loop (the helper's channel is watched), and a helper that stops answering
// is given up after the request's deadline and a margin.

#include "capturehelper.h"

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
    void readReplies();
    void finish(const CaptureHelper::Outcome &outcome);
    void watchChannel();

    CaptureHelper &m_helper;
    std::deque<Job> m_waiting;
    std::unique_ptr<Job> m_current;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_limit;
};
