/*
 * Builds a handover report from what RecordStore returns. build() picks the site and sets the span
 * from the site's search times. It then splits the seen cards into found and absent, and adds the
 * actions of the span. Found cards are rebuilt as FoundCard values so that SiteWarnings and the
 * optional plan can judge them. Their verdicts are written back onto report.cards by index.
 */
#include "reportbuilder.h"

#include "cardselector.h"
#include "hostnetworks.h"
#include "sitewarnings.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>

namespace {

// The card the record kept, as a search would have found it (firmware aside), for the
// site's warnings and the plan's rows, which judge found cards.
FoundCard foundCardOf(const CardState &state) {
    auto record = std::make_shared<CardRecord>();
    record->setSerialNumber(state.serial.toUtf8());
    if (const std::optional<MacAddress> mac = CardSelector::parseMac(state.mac))
        record->setMac(*mac);
    // An address the record holds that does not parse becomes 0. The record's dhcp flag is stored
    // inverted, as DHCP disabled.
    record->setIp(CardRecord::parseIpv4(state.ip).value_or(0));
    record->setMask(CardRecord::parseIpv4(state.mask).value_or(0));
    record->setGateway(CardRecord::parseIpv4(state.gateway).value_or(0));
    record->setDhcpDisabled(!state.dhcp);
    record->setPasswordProtected(state.protection);
    // The record keeps no user nor password: a protected card gets stand-ins, so that
    // the plan's rules judge its addresses; what its user or password is stays unknown.
    if (state.protection) {
        record->setUser(QByteArrayLiteral("?"));
        record->setPassword(QByteArrayLiteral("?"));
    }
    return FoundCard{record, state.interfaceName};
}

ReportCard reportCardOf(const RecordStore::SeenCard &seen) {
    const CardState &state = seen.state;
    ReportCard card;
    card.serial = state.serial;
    card.mac = state.mac;
    card.ip = state.ip;
    card.mask = state.mask;
    card.gateway = state.gateway;
    card.dhcp = state.dhcp;
    card.protection = state.protection;
    card.firmware = state.firmware;
    card.firstSeenMs = seen.firstSeenMs;
    card.lastSeenMs = seen.lastSeenMs;
    return card;
}

} // namespace

qint64 ReportBuilder::lastVisitStart(const QVector<qint64> &searchTimes) {
    if (searchTimes.isEmpty())
        return 0;
    // Dates are compared as local dates. With searches at 09:00 on one day and at 08:00 and 14:00
    // on the next, the loop stops at 08:00 of the next day, the first search of that date.
    const QDate day = QDateTime::fromMSecsSinceEpoch(searchTimes.last()).date();
    for (const qint64 at : searchTimes)
        if (QDateTime::fromMSecsSinceEpoch(at).date() == day)
            return at;
    return searchTimes.last();
}

RecordResult<QString> ReportBuilder::siteToReport(RecordStore &store, const QString &asked) {
    using Result = RecordResult<QString>;
    const RecordResult<QStringList> sites = store.siteNames();
    if (!sites.ok())
        return Result::failed(sites.problem);
    if (sites.value.isEmpty())
        return Result::failed(tr("the record knows no site yet"));
    // A named site must match one of the record's names exactly; the error lists every name the
    // record knows.
    if (!asked.isEmpty()) {
        if (sites.value.contains(asked))
            return {asked, QString()};
        return Result::failed(tr("the record does not know the site \"%1\"; it knows: %2")
                                  .arg(asked, sites.value.join(QStringLiteral(", "))));
    }
    // No site named: the one searched last.
    QString latest;
    qint64 latestMs = -1;
    // Sites with no search are skipped; if no site has one, the first name the record gives is
    // reported.
    for (const QString &site : sites.value) {
        const RecordResult<QVector<qint64>> times = store.searchTimes(site);
        if (!times.ok())
            return Result::failed(times.problem);
        if (!times.value.isEmpty() && times.value.last() > latestMs) {
            latestMs = times.value.last();
            latest = site;
        }
    }
    return {latest.isEmpty() ? sites.value.first() : latest, QString()};
}

void ReportBuilder::addCards(HandoverReport &report, const QVector<RecordStore::SeenCard> &seen,
                             qint64 fromMs, const Options &options) {
    QVector<FoundCard> found;
    for (const RecordStore::SeenCard &card : seen) {
        // Found and absent are split at the span's start; a card last seen exactly at fromMs
        // counts as found. Each found card is pushed to report.cards and to found together, so
        // index i names the same card in both. The warning and plan loops below rely on this.
        if (card.lastSeenMs >= fromMs) {
            report.cards.push_back(reportCardOf(card));
            found.push_back(foundCardOf(card.state));
        } else {
            report.absent.push_back(reportCardOf(card));
        }
    }
    // The warnings that hold wherever the report is read: two cards on one address, a
    // card without one. This computer's networks are not the site's.
    const QVector<QVector<SiteWarning>> warnings = SiteWarnings::of(found, HostNetworks());
    // Only the two kinds that do not depend on this computer are kept. summary.warnings counts
    // each kept warning, so a card with both kinds counts twice.
    for (int i = 0; i < found.size(); ++i)
        for (const SiteWarning &warning : warnings[i]) {
            if (warning.kind != SiteWarning::AddressConflict &&
                warning.kind != SiteWarning::NoAddress)
                continue;
            report.cards[i].warnings << warning.name();
            report.cards[i].conflicts << warning.others;
            ++report.summary.warnings;
        }
    if (!options.plan)
        return;
    report.withPlan = true;
    const PlanComparison comparison = options.plan->compare(found);
    // A row's result names its card by the card's MAC (and carries the card itself for
    // the cards the plan does not name).
    QHash<QString, int> rowOf;
    // Each row is indexed both by its key and by its MAC text, because a result names its card
    // either by the card it carries or by a MAC.
    for (int i = 0; i < found.size(); ++i) {
        rowOf.insert(found[i].key(), i);
        rowOf.insert(found[i].record->macText(), i);
    }
    for (const PlanResult &result : comparison.results) {
        // A Missing result is skipped; only results that resolve to a found card's row are marked.
        if (result.kind == PlanResult::Missing)
            continue;
        const auto row = rowOf.constFind(result.card ? result.card->key() : result.mac);
        if (row == rowOf.constEnd())
            continue;
        // The user and the password are not in the record: no verdict on them.
        QStringList differing;
        for (const PlanDifference &difference : result.differences)
            if (difference.field != QLatin1String("user") &&
                difference.field != QLatin1String("password"))
                differing << difference.field;
        // A Differs result whose only differences were the user or the password is shown as
        // as-planned. Any other result keeps its own name, and planFields lists the remaining
        // fields, for example "ip, gateway".
        const bool asPlanned = result.kind == PlanResult::Differs && differing.isEmpty();
        report.cards[*row].plan = asPlanned ? QStringLiteral("as-planned") : result.name();
        report.cards[*row].planFields = differing.join(QStringLiteral(", "));
    }
}

bool ReportBuilder::addActions(HandoverReport &report, RecordStore &store, QString *problem) {
    const RecordResult<QVector<HistoryEntry>> history =
        store.siteHistory(report.header.site, report.header.fromMs);
    if (!history.ok()) {
        *problem = history.problem;
        return false;
    }
    // Oldest first; the last action on a card says whether its change was verified.
    QHash<QString, RecordedAction::Outcome> lastOutcome;
    // Walking the history backwards puts each MAC's actions in time order, so the hash keeps only
    // the newest outcome. Example: MAC A failed then verified, and MAC B verified then failed;
    // this gives changed 2, verified 1, notVerified 1.
    for (auto entry = history.value.crbegin(); entry != history.value.crend(); ++entry) {
        // State entries in the history are skipped; only actions are listed.
        if (entry->kind != HistoryEntry::Kind::Action)
            continue;
        const RecordedAction &recorded = entry->action;
        ReportAction action;
        action.atMs = recorded.atMs;
        action.serial = recorded.serial;
        action.mac = recorded.mac;
        action.kind = recorded.kind;
        action.fields = RecordedAction::kept(recorded.fields);
        action.who = recorded.host.isEmpty() ? recorded.user
                                             : recorded.user + QLatin1Char('@') + recorded.host;
        action.outcome = recorded.outcome;
        action.reason = recorded.reason;
        action.newMac = recorded.newMac;
        report.actions.push_back(action);
        lastOutcome.insert(recorded.mac, recorded.outcome);
        // An action after the last search stretches the span's end.
        report.header.toMs = std::max(report.header.toMs, recorded.atMs);
    }
    report.summary.changed = lastOutcome.size();
    report.summary.verified = int(
        std::count(lastOutcome.cbegin(), lastOutcome.cend(), RecordedAction::Outcome::Verified));
    report.summary.notVerified = report.summary.changed - report.summary.verified;
    return true;
}

RecordResult<HandoverReport> ReportBuilder::build(RecordStore &store, const Options &options) {
    using Result = RecordResult<HandoverReport>;
    const RecordResult<QString> site = siteToReport(store, options.site);
    if (!site.ok())
        return Result::failed(site.problem);
    const RecordResult<QVector<qint64>> times = store.searchTimes(site.value);
    if (!times.ok())
        return Result::failed(times.problem);
    HandoverReport report;
    ReportHeader &header = report.header;
    header.site = site.value;
    // A given sinceMs is used as it is, even 0; otherwise the span starts at the last visit.
    header.fromMs = options.sinceMs ? *options.sinceMs : lastVisitStart(times.value);
    // With no searches the span collapses to its start; addActions may still extend it.
    header.toMs =
        times.value.isEmpty() ? header.fromMs : std::max(header.fromMs, times.value.last());
    header.technician = options.technician;
    header.host = options.host;
    header.version = options.version;
    header.madeMs = options.madeMs;
    const RecordResult<QVector<RecordStore::SeenCard>> seen = store.seenCards(site.value);
    if (!seen.ok())
        return Result::failed(seen.problem);
    addCards(report, seen.value, header.fromMs, options);
    QString problem;
    if (!addActions(report, store, &problem))
        return Result::failed(problem);
    // The counts are taken after addCards has split the found cards from the absent ones.
    report.summary.found = report.cards.size();
    report.summary.absent = report.absent.size();
    return {report, QString()};
}
