/*
 * Turns the site record's history of one card, or of every card of a site, into text lines or a
 * JSON array. execute checks the arguments, opens a reader from the record session, and asks the
 * store for the entries from `since` on. It then formats each entry with line() or json(). Both
 * formatters handle two kinds of entry: a state the card was seen in, or an action taken on it.
 * Both render the entry's field changes as before/after pairs.
 */
#include "historycommand.h"

#include "exitstatus.h"
#include "recordsession.h"

#include <QJsonArray>
#include <QJsonDocument>

// The history needs a CARD or a --site, but which one is only checked in execute. The parser
// accepts either, neither or both.
HistoryCommand::HistoryCommand()
    : Command(QStringLiteral("history"),
              QStringLiteral("history [CARD] [--site NAME] [--since WHEN] [--json]"),
              tr("a card's or a site's history in the record"),
              tr("Shows, newest first, the states a card was seen in and the actions on it,\n"
                 "from the site record: of one card (CARD is a MAC address or a serial\n"
                 "number; a factory MAC write joins the old and the new address), or of\n"
                 "every card of the site --site names. WHEN is an ISO 8601 date or date-time."),
              0, 1),
      m_since(QStringLiteral("since"), tr("Only what happened from WHEN on."),
              QStringLiteral("WHEN")),
      m_json(jsonOption(tr("The history as a JSON array."))) {
    addOption(m_since);
    addOption(m_json);
}

QString HistoryCommand::changesText(const QVector<FieldChange> &changes) {
    QStringList parts;
    for (const FieldChange &change : changes)
        parts << QStringLiteral("%1 %2 -> %3")
                     .arg(change.field,
                          change.before.isEmpty() ? QStringLiteral("-") : change.before,
                          change.after);
    return parts.join(QStringLiteral(", "));
}

// Fields are joined by two spaces and passed through Console::printable, so a recorded text cannot
// break the line. A state with no changes shows its whole snapshot ("seen: ..."). A state with
// changes shows only what changed.
QString HistoryCommand::line(const HistoryEntry &entry) {
    QStringList fields{RecordSession::whenText(entry.atMs), entry.site};
    if (entry.kind == HistoryEntry::Kind::State) {
        const CardState &state = entry.state;
        fields << state.mac << state.serial
               << (entry.changes.isEmpty()
                       ? tr("seen: %1/%2 gateway %3 dhcp %4 protection %5 firmware %6 on %7")
                             .arg(state.ip, state.mask, state.gateway,
                                  CardState::flagText(state.dhcp),
                                  CardState::flagText(state.protection), state.firmware,
                                  state.interfaceName)
                       : tr("changed: %1").arg(changesText(entry.changes)));
        return Console::printable(fields.join(QStringLiteral("  ")));
    }
    // The description joins the action's kind and its field changes. The outcome carries the
    // recorded reason in parentheses, e.g. "failed (timeout)".
    const RecordedAction &action = entry.action;
    QString what = RecordedAction::kindName(action.kind);
    if (!action.fields.isEmpty())
        what += QStringLiteral(": ") + changesText(action.fields);
    QString outcome = RecordedAction::outcomeName(action.outcome);
    if (!action.reason.isEmpty())
        outcome += QStringLiteral(" (") + action.reason + QLatin1Char(')');
    fields << action.mac << action.serial << what << tr("by %1@%2").arg(action.user, action.host)
           << outcome;
    return Console::printable(fields.join(QStringLiteral("  ")));
}

// "changes" is always present. It is empty for a state with no changes. For an action it holds the
// action's fields rather than the entry's changes.
QJsonObject HistoryCommand::json(const HistoryEntry &entry) {
    QJsonArray changes;
    const QVector<FieldChange> &list =
        entry.kind == HistoryEntry::Kind::State ? entry.changes : entry.action.fields;
    for (const FieldChange &change : list)
        changes.append(QJsonObject{{QStringLiteral("field"), change.field},
                                   {QStringLiteral("before"), change.before},
                                   {QStringLiteral("after"), change.after}});
    QJsonObject object{{QStringLiteral("when"), RecordSession::whenText(entry.atMs)},
                       {QStringLiteral("site"), entry.site},
                       {QStringLiteral("changes"), changes}};
    if (entry.kind == HistoryEntry::Kind::State) {
        const CardState &state = entry.state;
        object.insert(QStringLiteral("kind"), QStringLiteral("state"));
        object.insert(QStringLiteral("mac"), state.mac);
        object.insert(QStringLiteral("serial"), state.serial);
        object.insert(QStringLiteral("interface"), state.interfaceName);
        object.insert(QStringLiteral("ip"), state.ip);
        object.insert(QStringLiteral("mask"), state.mask);
        object.insert(QStringLiteral("gateway"), state.gateway);
        object.insert(QStringLiteral("dhcp"), state.dhcp);
        object.insert(QStringLiteral("protected"), state.protection);
        object.insert(QStringLiteral("firmware"), state.firmware);
        return object;
    }
    const RecordedAction &action = entry.action;
    object.insert(QStringLiteral("kind"), QStringLiteral("action"));
    object.insert(QStringLiteral("action"), RecordedAction::kindName(action.kind));
    object.insert(QStringLiteral("mac"), action.mac);
    object.insert(QStringLiteral("serial"), action.serial);
    object.insert(QStringLiteral("interface"), action.interfaceName);
    object.insert(QStringLiteral("outcome"), RecordedAction::outcomeName(action.outcome));
    object.insert(QStringLiteral("reason"), action.reason);
    object.insert(QStringLiteral("user"), action.user);
    object.insert(QStringLiteral("host"), action.host);
    // "new_mac" appears only for an action that carries a new address. Other actions have no such
    // key at all, rather than an empty one.
    if (!action.newMac.isEmpty())
        object.insert(QStringLiteral("new_mac"), action.newMac);
    return object;
}

// Without a record session, both the site and the store are absent. A CARD alone then passes the
// first check but stops at the reader.
int HistoryCommand::execute(const CommandOptions &options, Console &console, CardLink &) const {
    RecordSession *record = options.record();
    const QString card = options.positional().value(0);
    const QString site = record ? record->siteAsked() : QString();
    if (card.isEmpty() && site.isEmpty()) {
        console.problem(tr("history needs a CARD or --site NAME"));
        return EXIT_BAD_INPUT;
    }
    // Stays 0 when --since is not given. A WHEN that parseWhen rejects ends the command with the
    // bad-input status before the record is opened.
    qint64 since = 0;
    if (options.isSet(m_since)) {
        const std::optional<qint64> when = RecordSession::parseWhen(options.value(m_since));
        if (!when) {
            console.problem(tr("--since needs an ISO 8601 date or date-time, not \"%1\"")
                                .arg(options.value(m_since)));
            return EXIT_BAD_INPUT;
        }
        since = *when;
    }
    QString problem;
    // The reader reports through `problem` why it could not be opened. That text becomes the
    // command's problem line.
    RecordStore *store = record ? record->reader(&problem) : nullptr;
    if (!store) {
        console.problem(problem);
        return EXIT_BAD_INPUT;
    }
    const RecordResult<QVector<HistoryEntry>> history =
        card.isEmpty() ? store->siteHistory(site, since) : store->cardHistory(card, site, since);
    if (!history.ok()) {
        console.problem(history.problem);
        return EXIT_BAD_INPUT;
    }
    // Both forms keep the store's order of entries.
    if (options.isSet(m_json)) {
        QJsonArray entries;
        for (const HistoryEntry &entry : history.value)
            entries.append(json(entry));
        console.out() << Console::json(QJsonDocument(entries), QJsonDocument::Indented);
    } else {
        for (const HistoryEntry &entry : history.value)
            console.out() << line(entry) << '\n';
    }
    console.out().flush();
    return EXIT_DONE;
}
