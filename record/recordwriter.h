#pragma once
// The record's writer: a thread of its own with its own connection, fed by a queue, so
// that no front-end's thread ever waits on the disk or the server. Each search and each
// action is one transaction. A record that cannot be used is said once (unusable()),
// and from then on what comes is dropped: the work goes on without recording.

#include "recordedaction.h"
#include "recordlocation.h"
#include "searchvisit.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

class RecordWriter : public QObject {
    Q_OBJECT

public:
    explicit RecordWriter(RecordLocation location, QObject *parent = nullptr);
    // Writes what waits, then ends its thread.
    ~RecordWriter() override;
    RecordWriter(const RecordWriter &) = delete;
    RecordWriter &operator=(const RecordWriter &) = delete;

    // Waits until the record is open (empty) or could not be (the problem).
    QString waitOpened();
    void record(SearchVisit visit);
    void record(RecordedAction action);
    // Waits until everything queued so far is written, or dropped after a failure. The
    // problem that stopped the record, if one did.
    QString flush();

signals:
    // Once, from the writer's thread: the record cannot be used, and why (naming the file
    // or the server).
    void unusable(const QString &problem);
    // From the writer's thread: a search or an action is in the record.
    void written(qint64 id);

private:
    using Job = std::variant<SearchVisit, RecordedAction>;
    enum class State { Opening, Open, Failed };
    void enqueue(Job job);
    void run();
    void fail(const QString &problem);

    const RecordLocation m_location;
    std::mutex m_mutex; // guards every member below
    std::condition_variable m_wake;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    bool m_writing = false;
    bool m_stopping = false;
    State m_state = State::Opening;
    QString m_problem;
    std::thread m_thread; // last: starts when everything above is ready
};
