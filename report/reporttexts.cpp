/*
 * Makes the strings a person reads. Each known stable name in the record (warnings, plan verdicts,
 * action kinds and outcomes) becomes translated words through tr(); an unknown name is returned as
 * it stands. Dates are local "yyyy-MM-dd HH:mm", or "-" when there is none. The cell builders
 * return their lists in the same order as the column builders, so the HTML and PDF tables line up.
 * shown() is applied by the renderers to each cell, not by the builders here.
 */
#include "reporttexts.h"

#include <QDateTime>

QString ReportTexts::title() {
    return tr("Handover report");
}

QString ReportTexts::yesNo(bool yes) {
    return yes ? tr("yes") : tr("no");
}

QString ReportTexts::when(qint64 ms) {
    // Zero or negative means no time recorded.
    if (ms <= 0)
        return QStringLiteral("-");
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString ReportTexts::warning(const QString &name, const QStringList &conflicts) {
    // The conflict lists the other users of the address from card.conflicts, joined by "; ", e.g.
    // "address also used by A; B".
    if (name == QLatin1String("address-conflict"))
        return tr("address also used by %1").arg(conflicts.join(QStringLiteral("; ")));
    if (name == QLatin1String("no-address"))
        return tr("no address yet");
    // Any other warning name is shown as its stable name.
    return name;
}

QString ReportTexts::warnings(const ReportCard &card) {
    QStringList words;
    for (const QString &name : card.warnings)
        words << warning(name, card.conflicts);
    // Several warnings on one card read as one cell, separated by "; ".
    return words.join(QStringLiteral("; "));
}

QString ReportTexts::plan(const ReportCard &card) {
    if (card.plan == QLatin1String("as-planned"))
        return tr("as planned");
    if (card.plan == QLatin1String("differs"))
        return tr("differs: %1").arg(card.planFields);
    if (card.plan == QLatin1String("unexpected"))
        return tr("not in the plan");
    // An unknown or empty verdict is shown as stored.
    return card.plan;
}

QString ReportTexts::action(RecordedAction::Kind kind) {
    switch (kind) {
    case RecordedAction::Kind::Settings:
        return tr("settings");
    case RecordedAction::Kind::PlanRow:
        return tr("plan row");
    case RecordedAction::Kind::Reboot:
        return tr("reboot");
    case RecordedAction::Kind::FactoryReset:
        return tr("factory reset");
    case RecordedAction::Kind::FirmwareUpload:
        return tr("firmware upload");
    case RecordedAction::Kind::MacWrite:
        return tr("factory MAC write");
    }
    // Reached only for a value outside the enumeration, which yields an empty cell.
    return QString();
}

QString ReportTexts::outcome(const ReportAction &action) {
    QString words;
    switch (action.outcome) {
    case RecordedAction::Outcome::Verified:
        words = tr("verified");
        break;
    case RecordedAction::Outcome::NotVerified:
        words = tr("not verified");
        break;
    case RecordedAction::Outcome::Refused:
        words = tr("refused");
        break;
    case RecordedAction::Outcome::NoAnswer:
        words = tr("no answer");
        break;
    case RecordedAction::Outcome::Failed:
        words = tr("failed");
        break;
    }
    // A reason follows the outcome in parentheses, e.g. "failed (timeout)".
    return action.reason.isEmpty() ? words : QStringLiteral("%1 (%2)").arg(words, action.reason);
}

QString ReportTexts::value(const QString &kept) {
    // An empty value reads "-".
    if (kept.isEmpty())
        return QStringLiteral("-");
    // A field kept only as set (a password): said in the report's words.
    return kept == RecordedAction::SET ? tr("set") : kept;
}

QString ReportTexts::fields(const ReportAction &action) {
    QStringList parts;
    for (const FieldChange &change : action.fields)
        parts << QStringLiteral("%1: %2 \u2192 %3")
                     .arg(change.field, value(change.before), value(change.after));
    // A MAC write comes after any field changes, from the card's MAC to the new one.
    if (!action.newMac.isEmpty())
        parts << QStringLiteral("mac: %1 \u2192 %2").arg(action.mac, action.newMac);
    return parts.join(QStringLiteral(", "));
}

QString ReportTexts::card(const QString &serial, const QString &mac) {
    // Without a serial only the MAC is shown, with no empty parentheses.
    return serial.isEmpty() ? mac : QStringLiteral("%1 (%2)").arg(serial, mac);
}

QString ReportTexts::pageOf(int page, int pages) {
    return tr("page %1 of %2").arg(page).arg(pages);
}

QStringList ReportTexts::cardColumns(bool withPlan) {
    QStringList columns{tr("Serial"),     tr("MAC"),       tr("IP"),        tr("Mask"),
                        tr("Gateway"),    tr("DHCP"),      tr("Protected"), tr("Firmware"),
                        tr("First seen"), tr("Last seen"), tr("Warnings")};
    // Plan is the last column, matching the twelfth cell cardCells appends.
    if (withPlan)
        columns << tr("Plan");
    return columns;
}

QStringList ReportTexts::cardCells(const ReportCard &card, bool withPlan) {
    QStringList cells{card.serial,
                      card.mac,
                      card.ip,
                      card.mask,
                      card.gateway,
                      yesNo(card.dhcp),
                      yesNo(card.protection),
                      card.firmware,
                      when(card.firstSeenMs),
                      when(card.lastSeenMs),
                      warnings(card)};
    // Eleven cells in cardColumns' order; the plan's verdict comes twelfth only with a plan.
    if (withPlan)
        cells << plan(card);
    return cells;
}

QStringList ReportTexts::actionColumns() {
    return {tr("When"), tr("Card"),   tr("Action"), tr("Asked (before \u2192 after)"),
            tr("Who"),  tr("Outcome")};
}

QStringList ReportTexts::actionCells(const ReportAction &action) {
    // Same order as actionColumns().
    return {when(action.atMs),
            card(action.serial, action.mac),
            ReportTexts::action(action.kind),
            fields(action),
            action.who,
            outcome(action)};
}

QStringList ReportTexts::summaryLines(const ReportSummary &summary) {
    return {
        tr("Cards found: %1").arg(summary.found), tr("Changed: %1").arg(summary.changed),
        tr("Verified: %1").arg(summary.verified), tr("Not verified: %1").arg(summary.notVerified),
        tr("Absent: %1").arg(summary.absent),     tr("Open warnings: %1").arg(summary.warnings)};
}

QStringList ReportTexts::headerLines(const ReportHeader &header) {
    return {tr("Site: %1").arg(header.site),
            tr("Span: %1 to %2").arg(when(header.fromMs), when(header.toMs)),
            tr("Technician: %1").arg(header.technician),
            tr("Host: %1").arg(header.host),
            tr("Program version: %1").arg(header.version),
            tr("Made on: %1").arg(when(header.madeMs))};
}

QString ReportTexts::shown(const QString &text) {
    QString out;
    out.reserve(text.size());
    // Iterates UTF-16 code units; a character outside the Basic Multilingual Plane arrives as two
    // surrogates, which fall in none of the ranges and are kept.
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // The ranges are the C0 controls (tab and newline included), DEL with the C1 controls, the
        // Arabic letter mark, the left-to-right and right-to-left marks, the embeddings and
        // overrides, and the isolates. A tab becomes "[U+0009]".
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x061c || u == 0x200e || u == 0x200f ||
            (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069))
            out +=
                QStringLiteral("[U+%1]").arg(QString::number(u, 16).toUpper(), 4, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}
