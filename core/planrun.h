#pragma once
// A plan carried out without blocking the thread that asks: the commands one after the
// other through the link's asynchronous calls, then the checking search, each step
// started when the one before has ended, as the event loop turns. What each step means
// is Provisioner's, as on the command line.

#include "cardlink.h"
#include "provisioner.h"

#include <QObject>
#include <QVector>

#include <memory>

class PlanRun : public QObject {
    Q_OBJECT

public:
    // Requests go through `link`, which outlives this object.
    explicit PlanRun(CardLink &link, QObject *parent = nullptr);
    ~PlanRun() override;

    // Starts carrying out `entries`; false, and nothing starts, while a run goes on.
    bool start(const QVector<PlanEntry> &entries);
    bool isRunning() const { return m_pending != nullptr; }
    // Forgets the run: nothing more is sent, nothing is delivered.
    void abandon();
    // Whether the entries of a run (with the passwords they write and the cards
    // report) are still held: only while the run goes on.
    bool holdsEntries() const { return !m_entries.isEmpty(); }

signals:
    // `done` of `total` steps (each command, then the checking search) have ended.
    void progress(int done, int total);
    void finished(const QVector<EntryResult> &results);

private:
    // Sends the next command, or starts the checking search once none is left.
    void next();
    void verify();
    void finish();
    int steps() const;

    CardLink &m_link;
    QVector<PlanEntry> m_entries;
    QVector<EntryResult> m_results;
    int m_next = 0;                     // the entry whose command goes next
    int m_done = 0;                     // steps ended
    std::unique_ptr<QObject> m_pending; // the context of the run's requests
};
