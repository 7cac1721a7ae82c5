/*
 * Judges a plan's entries at each phase. dryRun turns each entry's hold into its starting outcome,
 * sent maps a command's answer, anyApplied decides whether a checking search is needed, and verify
 * compares what the cards report with what was written. run() takes these steps in order and
 * blocking, timing the command and checking phases apart. PlanRun calls the same static functions
 * through the event loop.
 */
#include "provisioner.h"

#include "failuretext.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

QString EntryResult::name(Outcome outcome) {
    switch (outcome) {
    case Outcome::Verified:
        return Provisioner::tr("applied and verified");
    case Outcome::NotVerified:
        return Provisioner::tr("applied, not verified");
    case Outcome::Refused:
        return Provisioner::tr("refused");
    case Outcome::NoAnswer:
        return Provisioner::tr("no answer");
    case Outcome::Failed:
        return Provisioner::tr("failed");
    case Outcome::Skipped:
        return Provisioner::tr("skipped");
    case Outcome::Planned:
        return Provisioner::tr("planned");
    case Outcome::Unchanged:
        return Provisioner::tr("unchanged");
    case Outcome::Missing:
        return Provisioner::tr("missing");
    }
    // Reached only by a value outside the enumerators, which gets an empty text.
    return QString();
}

Provisioner::Provisioner(CardLink &link, const QString &onlyInterface)
    : m_link(link), m_onlyInterface(onlyInterface) {}

QVector<EntryResult> Provisioner::dryRun(const QVector<PlanEntry> &entries) {
    QVector<EntryResult> results;
    for (const PlanEntry &entry : entries) {
        // Every entry starts as Planned with no detail and only a hold changes that, so the
        // results line up index for index with the entries, which run(), PlanRun and verify() rely
        // on.
        EntryResult result;
        switch (entry.hold) {
        case PlanEntry::Hold::None:
            break;
        case PlanEntry::Hold::Unchanged:
            result.outcome = EntryResult::Outcome::Unchanged;
            break;
        case PlanEntry::Hold::Missing:
            result.outcome = EntryResult::Outcome::Missing;
            result.detail = tr("the card did not answer the search");
            break;
        case PlanEntry::Hold::NoLogin:
            result.outcome = EntryResult::Outcome::Skipped;
            // NoLogin takes the plan's own skip text, which is empty when the plan gave none.
            result.detail = entry.skip.value_or(QString());
            break;
        case PlanEntry::Hold::WrongLogin:
            result.outcome = EntryResult::Outcome::Refused;
            result.detail = tr("wrong login");
            break;
        case PlanEntry::Hold::ConflictingReplies:
            result.outcome = EntryResult::Outcome::Skipped;
            result.detail = FailureText::conflictingReplies();
            break;
        }
        results << result;
    }
    return results;
}

QVector<EntryResult> Provisioner::run(const QVector<PlanEntry> &entries, PhaseTimes &times) {
    QVector<EntryResult> results = dryRun(entries);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < entries.size(); ++i) {
        // Held entries keep their dry-run outcome and get no command.
        if (results[i].outcome != EntryResult::Outcome::Planned)
            continue;
        const PlanEntry &entry = entries.at(i);
        // Commands go one after another, each blocking until its answer, so commandsMs covers them
        // all.
        results[i] = sent(m_link.command(entry.card.interfaceName, entry.card.record->mac(),
                                         CMD_SET_NETWORK, entry.after.record()));
    }
    times.commandsMs = timer.elapsed();
    timer.restart();
    // When no command took, the search is skipped and verifyMs measures almost nothing.
    if (anyApplied(results))
        verify(entries, results, m_link.searchAll(m_onlyInterface));
    times.verifyMs = timer.elapsed();
    return results;
}

EntryResult Provisioner::sent(const CommandResult &answer) {
    EntryResult result;
    if (answer.done) {
        result.outcome = EntryResult::Outcome::NotVerified; // until the search says otherwise
        return result;
    }
    // Refused and NoAnswer map to the outcomes of those names, and every other error kind to
    // Failed, each with the link's reason as its detail.
    switch (answer.error.kind) {
    case LinkError::Refused:
        result.outcome = EntryResult::Outcome::Refused;
        break;
    case LinkError::NoAnswer:
        result.outcome = EntryResult::Outcome::NoAnswer;
        break;
    default:
        result.outcome = EntryResult::Outcome::Failed;
        break;
    }
    result.detail = FailureText::reason(answer.error);
    return result;
}

bool Provisioner::anyApplied(const QVector<EntryResult> &results) {
    for (const EntryResult &result : results) {
        if (result.outcome == EntryResult::Outcome::NotVerified)
            return true;
    }
    return false;
}

void Provisioner::verify(const QVector<PlanEntry> &entries, QVector<EntryResult> &results,
                         const SearchResult &search) {
    QHash<QString, std::shared_ptr<CardRecord>> found;
    QSet<QString> conflicting; // what these report cannot be taken as the card's
    for (const FoundCard &card : search.cards) {
        // A key that appears twice in the search keeps its last record here.
        found.insert(card.key(), card.record);
        if (card.hasConflictingReplies())
            conflicting.insert(card.key());
    }

    for (int i = 0; i < entries.size(); ++i) {
        EntryResult &result = results[i];
        // Only entries whose command was taken are judged; the rest keep their outcome.
        if (result.outcome != EntryResult::Outcome::NotVerified)
            continue;
        const PlanEntry &entry = entries.at(i);
        result.reported = found.value(entry.card.key());
        if (!result.reported) {
            // A card absent from the search stays NotVerified. When the search reached nothing,
            // the search's own error is the reason, since the card's silence tells nothing then.
            result.detail =
                search.reached == 0
                    ? tr("the checking search failed: %1").arg(FailureText::reason(search.error))
                    : tr("the card did not answer the checking search");
            continue;
        }
        // The reported record is kept, but with conflicting replies it cannot show that the card
        // took the settings, so the entry stays NotVerified.
        if (conflicting.contains(entry.card.key())) {
            result.detail = tr("the checking search: %1").arg(FailureText::conflictingReplies());
            continue;
        }
        const QStringList differences = SettingsRules::differences(entry.after, *result.reported);
        // An entry becomes Verified only when nothing written differs from what the card reports.
        // Otherwise it stays NotVerified, and its detail lists each difference, separated by
        // commas.
        if (differences.isEmpty()) {
            result.outcome = EntryResult::Outcome::Verified;
            result.detail.clear();
        } else {
            result.detail = tr("the card reports ") + differences.join(QStringLiteral(", "));
        }
    }
}
