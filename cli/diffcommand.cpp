/*
 * Runs the diff subcommand. It validates --since, opens the record for reading, searches through a
 * LinkSession that has the record, and names the site from the cards found and the interface. It
 * then takes the earlier state (the site's last visit, or the snapshot at WHEN), turns each found
 * card into a CardState and lets SiteDiff compare. The differences are written as JSON or as text
 * lines, and the exit status tells whether anything differs.
 */
#include "diffcommand.h"

#include "exitstatus.h"
#include "historycommand.h"
#include "linksession.h"
#include "recordsession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

DiffCommand::DiffCommand()
    : Command(QStringLiteral("diff"),
              QStringLiteral("diff [--site NAME] [--since last|WHEN] [--interface IF] [--json]"),
              tr("what changed since the site's last visit"),
              tr("Searches, and compares the cards found with the site's last visit in the\n"
                 "record (or with the site as it was at WHEN, an ISO 8601 date or date-time):\n"
                 "new, gone and changed cards, with old -> new for each field. Exit status 0\n"
                 "when nothing differs, 1 when something does, 2 on bad usage or when the\n"
                 "record cannot be read."),
              0, 0),
      m_since(QStringLiteral("since"),
              tr("Compare with the last visit (last, the default) or "
                 "with the site at WHEN."),
              QStringLiteral("last|WHEN")),
      m_json(jsonOption(tr("The differences as a JSON object."))), m_interface(interfaceOption()) {
    addOption(m_since);
    addOption(m_interface);
    addOption(m_json);
}

QJsonObject DiffCommand::json(const SiteDiff &diff, const QString &site,
                              const SiteSnapshot &before) {
    // Every card object has the same four fields, whether it is new, gone or changed. A changed
    // card adds its list of changes.
    const auto card = [](const CardState &state) {
        return QJsonObject{{QStringLiteral("mac"), state.mac},
                           {QStringLiteral("serial"), state.serial},
                           {QStringLiteral("ip"), state.ip},
                           {QStringLiteral("interface"), state.interfaceName}};
    };
    QJsonArray added, gone, changed;
    for (const CardState &state : diff.newCards())
        added.append(card(state));
    for (const CardState &state : diff.goneCards())
        gone.append(card(state));
    for (const SiteDiff::Changed &entry : diff.changedCards()) {
        QJsonObject object = card(entry.card);
        QJsonArray changes;
        for (const FieldChange &change : entry.changes)
            changes.append(QJsonObject{{QStringLiteral("field"), change.field},
                                       {QStringLiteral("before"), change.before},
                                       {QStringLiteral("after"), change.after}});
        object.insert(QStringLiteral("changes"), changes);
        changed.append(object);
    }
    // since is null when the earlier state was not found, that is, the site has no earlier visit
    // or no state at WHEN.
    return QJsonObject{{QStringLiteral("site"), site},
                       {QStringLiteral("since"),
                        before.found ? RecordSession::whenText(before.atMs) : QJsonValue()},
                       {QStringLiteral("new"), added},
                       {QStringLiteral("gone"), gone},
                       {QStringLiteral("changed"), changed}};
}

void DiffCommand::writeText(const SiteDiff &diff, Console &console) {
    QTextStream &out = console.out();
    // The serial is quoted so that an empty one still shows, as "". The whole name goes through
    // printable because all three parts come from cards.
    const auto name = [](const CardState &state) {
        return Console::printable(
            QStringLiteral("%1 (serial \"%2\", %3)").arg(state.mac, state.serial, state.ip));
    };
    for (const CardState &state : diff.newCards())
        out << tr("new: %1").arg(name(state)) << '\n';
    for (const CardState &state : diff.goneCards())
        out << tr("gone: %1").arg(name(state)) << '\n';
    for (const SiteDiff::Changed &entry : diff.changedCards())
        out << tr("changed: %1: %2")
                   .arg(name(entry.card),
                        Console::printable(HistoryCommand::changesText(entry.changes)))
            << '\n';
    // This line is written only when there are no new, gone or changed cards, so an empty diff is
    // never silent.
    if (diff.isEmpty())
        out << tr("nothing changed") << '\n';
}

int DiffCommand::execute(const CommandOptions &options, Console &console, CardLink &link) const {
    // Leaving --since out and giving --since last are the same. Any other text must parse as a
    // date or date-time, or the run ends with status 2 before any search.
    const QString sinceText =
        options.isSet(m_since) ? options.value(m_since) : QStringLiteral("last");
    std::optional<qint64> when;
    if (sinceText != QLatin1String("last")) {
        when = RecordSession::parseWhen(sinceText);
        if (!when) {
            console.problem(tr("--since needs last, or an ISO 8601 date or date-time, not \"%1\"")
                                .arg(sinceText));
            return EXIT_BAD_INPUT;
        }
    }
    RecordSession *record = options.record();
    QString problem;
    // Without a record, or with one whose store cannot be opened for reading, this is bad input
    // and nothing is searched.
    RecordStore *store = record ? record->reader(&problem) : nullptr;
    if (!store) {
        console.problem(problem);
        return EXIT_BAD_INPUT;
    }
    LinkSession session(console, link, options.value(m_interface));
    // The session gets the record before it searches, which the earlier-state lookup below depends
    // on.
    session.setRecord(record);
    const std::optional<SearchResult> found = session.search();
    // A failed search ends with status 1. The session is left to say why.
    if (!found)
        return EXIT_CARD_FAILED;
    const QString site = record->siteOf(found->cards, options.value(m_interface));
    // The last visit before this search (read before it was written), or the site at WHEN.
    const RecordResult<SiteSnapshot> before =
        when ? store->snapshot(site, *when)
             : RecordResult<SiteSnapshot>{record->lastVisitOf(site), QString()};
    if (!before.ok()) {
        console.problem(before.problem);
        return EXIT_BAD_INPUT;
    }
    QVector<CardState> now;
    // Found cards are turned into the same CardState form as the snapshot, so that SiteDiff
    // compares like with like.
    for (const FoundCard &card : found->cards)
        now << CardState::of(card);
    const SiteDiff diff = SiteDiff::compare(before.value, now);
    if (options.isSet(m_json))
        console.out() << Console::json(QJsonDocument(json(diff, site, before.value)),
                                       QJsonDocument::Indented);
    else
        writeText(diff, console);
    console.out().flush();
    // A difference reuses status 1, so a script can test "changed" the same way it tests a
    // failure.
    return diff.isEmpty() ? EXIT_DONE : EXIT_CARD_FAILED;
}
