#pragma once
// Carries out a plan: one network-settings command per card that differs, out of the
// interface the card answered on, then one new search that checks that every card now
// reports what was written. The command line blocks on each step; the window takes the
// same steps through the event loop (PlanRun), and both judge them here.

#include "cardlink.h"
#include "provisioningplan.h"

#include <QCoreApplication>
#include <QVector>

#include <memory>

struct EntryResult {
    enum class Outcome {
        Verified,    // applied, and the card now reports what was written
        NotVerified, // applied, but the card reports something else (or did not answer the search)
        Refused,     // the card answered 4
        NoAnswer,    // no final answer in time
        Failed,      // the command could not be sent
        Skipped,     // nothing sent (the plan says why)
        Planned,     // a dry run: would be sent
        Unchanged,   // nothing sent: the card has the settings already
        Missing,     // nothing sent: the card did not answer the search
    };
    Outcome outcome = Outcome::Planned;
    QString detail;
    std::shared_ptr<CardRecord> reported; // the card's record in the checking search
    bool succeeded() const {
        return outcome == Outcome::Verified || outcome == Outcome::Planned ||
               outcome == Outcome::Unchanged || outcome == Outcome::Missing;
    }
    static QString name(Outcome outcome);
};

// How long each phase took, in milliseconds.
struct PhaseTimes {
    qint64 commandsMs = 0;
    qint64 verifyMs = 0;
};

class Provisioner {
    Q_DECLARE_TR_FUNCTIONS(Provisioner)

public:
    explicit Provisioner(CardLink &link, const QString &onlyInterface = QString());

    QVector<EntryResult> run(const QVector<PlanEntry> &entries, PhaseTimes &times);
    // The results of a plan that is not carried out: planned, or why nothing goes.
    static QVector<EntryResult> dryRun(const QVector<PlanEntry> &entries);

    // The result of a card's command (NotVerified on success, until the search).
    static EntryResult sent(const CommandResult &result);
    // Whether a checking search is needed: some card took its command.
    static bool anyApplied(const QVector<EntryResult> &results);
    // Each card that took its command, against what it reports in `search`.
    static void verify(const QVector<PlanEntry> &entries, QVector<EntryResult> &results,
                       const SearchResult &search);

private:
    CardLink &m_link;
    QString m_onlyInterface;
};
