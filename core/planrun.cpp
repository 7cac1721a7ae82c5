/*
 * Carries out a plan one step at a time on the event loop. start() seeds the results with the dry
 * run, and next() sends the command of the next Planned entry. That command's callback records the
 * answer and calls next() again. When none are left, verify() runs one checking search if some
 * command took, and finish() ends the run. While m_pending exists the run counts as going on.
 */
#include "planrun.h"

#include "cardprotocol.h"

PlanRun::PlanRun(CardLink &link, QObject *parent) : QObject(parent), m_link(link) {}

PlanRun::~PlanRun() = default;

bool PlanRun::start(const QVector<PlanEntry> &entries) {
    if (m_pending)
        return false;
    m_entries = entries;
    m_results = Provisioner::dryRun(entries);
    m_next = 0;
    m_done = 0;
    m_pending = std::make_unique<QObject>();
    // Before any answer, total is the Planned count plus one: three planned cards give 0 of 4.
    emit progress(0, steps());
    next();
    return true;
}

void PlanRun::abandon() {
    m_pending.reset();
    m_entries.clear();
}

int PlanRun::steps() const {
    int commands = 0;
    for (const EntryResult &result : m_results)
        commands += result.outcome == EntryResult::Outcome::Planned ? 1 : 0;
    return commands + 1; // and the checking search
}

void PlanRun::next() {
    while (m_next < m_entries.size() &&
           m_results.at(m_next).outcome != EntryResult::Outcome::Planned)
        ++m_next;
    // With no Planned entry at all, verify() finds nothing applied and finishes at once, so
    // finished() is emitted before start() returns true.
    if (m_next == m_entries.size()) {
        verify();
        return;
    }
    const int index = m_next++;
    const PlanEntry &entry = m_entries.at(index);
    const int total = steps();
    m_link.sendCommandAsync(m_pending.get(), entry.card.interfaceName, entry.card.record->mac(),
                            CMD_SET_NETWORK, entry.after.record(),
                            [this, index, total](const CommandResult &result) {
                                m_results[index] = Provisioner::sent(result);
                                emit progress(++m_done, total);
                                if (m_pending) // not abandoned meanwhile
                                    next();
                            });
}

void PlanRun::verify() {
    if (!Provisioner::anyApplied(m_results)) {
        finish();
        return;
    }
    m_link.searchAllAsync(
        m_pending.get(), [](const FoundCard &) {},
        [this](const SearchResult &search) {
            Provisioner::verify(m_entries, m_results, search);
            finish();
        });
}

void PlanRun::finish() {
    // The context goes before the signals, so a slot on finished() already sees isRunning() false
    // and may start a new run.
    m_pending.reset();
    // The entries carry the passwords the plan writes: not kept past the run.
    m_entries.clear();
    emit progress(steps(), steps());
    emit finished(m_results);
}
