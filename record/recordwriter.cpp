/*
 * Feeds searches and actions from any thread to one writer thread that owns its own RecordStore.
 * record() only queues under the mutex and wakes run() through m_wake. run() opens the store, then
 * writes one job at a time and signals m_changed, which waitOpened() and flush() sleep on. The
 * first failed open or write sets Failed, empties the queue and ends the thread.
 */
#include "recordwriter.h"

#include "recordstore.h"

RecordWriter::RecordWriter(RecordLocation location, QObject *parent)
    : QObject(parent), m_location(std::move(location)), m_thread([this] { run(); }) {}

RecordWriter::~RecordWriter() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // run() returns only once the queue is empty, so the join below waits until every job
        // already queued is written.
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

QString RecordWriter::waitOpened() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_state != State::Opening; });
    return m_problem;
}

void RecordWriter::record(SearchVisit visit) {
    enqueue(std::move(visit));
}

void RecordWriter::record(RecordedAction action) {
    enqueue(std::move(action));
}

void RecordWriter::enqueue(Job job) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state == State::Failed)
            return;
        // Jobs queued while the store is still opening are kept, and written once it is open.
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_all();
}

QString RecordWriter::flush() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] {
        // m_writing covers the job that run() has already popped: without it the queue would look
        // empty while that job is still being written.
        return m_state == State::Failed || (m_state == State::Open && m_jobs.empty() && !m_writing);
    });
    return m_problem;
}

void RecordWriter::fail(const QString &problem) {
    // Said before the state changes, so that whoever flush() wakes has heard it.
    emit unusable(problem);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = State::Failed;
        m_problem = problem;
        m_jobs.clear();
    }
    m_changed.notify_all();
}

void RecordWriter::run() {
    RecordStore store(m_location);
    const RecordResult<int> opened = store.open();
    if (!opened.ok()) {
        fail(opened.problem);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = State::Open;
    }
    m_changed.notify_all();
    for (;;) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            return; // stopping, and nothing left to write
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_writing = true;
        // The write runs unlocked, so callers can keep queuing during it.
        lock.unlock();
        const RecordResult<qint64> done = std::holds_alternative<SearchVisit>(job)
                                              ? store.writeSearch(std::get<SearchVisit>(job))
                                              : store.writeAction(std::get<RecordedAction>(job));
        lock.lock();
        m_writing = false;
        lock.unlock();
        if (!done.ok()) {
            fail(done.problem);
            return;
        }
        m_changed.notify_all();
        emit written(done.value);
    }
}
