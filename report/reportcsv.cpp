/*
 * Writes a handover report as CSV text. There is one header row of 20 columns, then a row for each
 * found card, each absent card and each action. Every row is padded with empty fields so that it
 * has those 20 columns.
 */
#include "reportcsv.h"

#include "cardtexts.h"
#include "reportjson.h"

namespace {

QString flag(bool on) {
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

QStringList cardRow(const QString &kind, const ReportCard &card) {
    // 14 card fields and then 6 empty action columns make the 20 columns of columns(); the first
    // field says card or absent.
    return {kind,
            card.serial,
            card.mac,
            card.ip,
            card.mask,
            card.gateway,
            flag(card.dhcp),
            flag(card.protection),
            card.firmware,
            ReportJson::when(card.firstSeenMs),
            ReportJson::when(card.lastSeenMs),
            card.warnings.join(QLatin1Char(' ')),
            card.plan,
            card.planFields,
            QString(),
            QString(),
            QString(),
            QString(),
            QString(),
            QString()};
}

QStringList actionRow(const ReportAction &action) {
    QStringList fields;
    for (const FieldChange &change : action.fields)
        fields << QStringLiteral("%1: %2 -> %3").arg(change.field, change.before, change.after);
    if (!action.newMac.isEmpty())
        fields << QStringLiteral("mac: %1 -> %2").arg(action.mac, action.newMac);
    QStringList row{QStringLiteral("action"), action.serial, action.mac};
    // The 3 leading fields plus these 11 blanks bring the action's own six fields to the when
    // column, the 15th of 20.
    for (int i = 0; i < 11; ++i)
        row << QString();
    row << ReportJson::when(action.atMs) << RecordedAction::kindName(action.kind)
        << fields.join(QStringLiteral(", ")) << action.who
        << RecordedAction::outcomeName(action.outcome) << action.reason;
    return row;
}

void append(QString &out, const QStringList &row) {
    QStringList fields;
    for (const QString &field : row)
        fields << CardTexts::csvField(field);
    out += fields.join(QLatin1Char(';'));
    out += QStringLiteral("\r\n");
}

} // namespace

QStringList ReportCsv::columns() {
    return {
        QStringLiteral("row"),        QStringLiteral("serial"),       QStringLiteral("mac"),
        QStringLiteral("ip"),         QStringLiteral("mask"),         QStringLiteral("gateway"),
        QStringLiteral("dhcp"),       QStringLiteral("protected"),    QStringLiteral("firmware"),
        QStringLiteral("first_seen"), QStringLiteral("last_seen"),    QStringLiteral("warnings"),
        QStringLiteral("plan"),       QStringLiteral("plan_differs"), QStringLiteral("when"),
        QStringLiteral("action"),     QStringLiteral("fields"),       QStringLiteral("who"),
        QStringLiteral("outcome"),    QStringLiteral("reason")};
}

QByteArray ReportCsv::write(const HandoverReport &report) {
    QString out;
    append(out, columns());
    for (const ReportCard &card : report.cards)
        append(out, cardRow(QStringLiteral("card"), card));
    for (const ReportCard &card : report.absent)
        append(out, cardRow(QStringLiteral("absent"), card));
    for (const ReportAction &action : report.actions)
        append(out, actionRow(action));
    // The text is UTF-8, led by the UTF-8 byte order mark.
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}
