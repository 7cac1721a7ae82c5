/*
 * Turns a HandoverReport into one indented JSON document. write() builds arrays of cards, actions
 * and absent cards through card() and action(), then wraps them with the header's fields and a
 * summary object. Values keep stable names rather than translated words: the plan verdict is
 * copied as stored, and actions and outcomes go through RecordedAction's kindName() and
 * outcomeName(). Every timestamp goes through when(), which gives ISO 8601 with the local offset,
 * or an empty string when there is no time.
 */
#include "reportjson.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

QString ReportJson::when(qint64 ms) {
    // Zero or negative milliseconds mean no time was recorded, so the key stays present with an
    // empty string rather than an epoch date.
    if (ms <= 0)
        return QString(); // not known
    // Converting to a fixed offset from UTC makes Qt::ISODate write that offset after the time.
    // For example, in a zone one hour east of UTC the text ends in "+01:00".
    return QDateTime::fromMSecsSinceEpoch(ms)
        .toOffsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc())
        .toString(Qt::ISODate);
}

QJsonObject ReportJson::card(const ReportCard &card, bool withPlan) {
    // Warnings here are the record's stable names, not the sentences ReportTexts builds from them.
    QJsonObject object{{QStringLiteral("serial"), card.serial},
                       {QStringLiteral("mac"), card.mac},
                       {QStringLiteral("ip"), card.ip},
                       {QStringLiteral("mask"), card.mask},
                       {QStringLiteral("gateway"), card.gateway},
                       {QStringLiteral("dhcp"), card.dhcp},
                       {QStringLiteral("protected"), card.protection},
                       {QStringLiteral("firmware"), card.firmware},
                       {QStringLiteral("first_seen"), when(card.firstSeenMs)},
                       {QStringLiteral("last_seen"), when(card.lastSeenMs)},
                       {QStringLiteral("warnings"), QJsonArray::fromStringList(card.warnings)}};
    // plan and plan_differs appear only when the report was made with a plan; write() passes false
    // for absent cards, so those never carry the two keys.
    if (withPlan) {
        object.insert(QStringLiteral("plan"), card.plan);
        object.insert(QStringLiteral("plan_differs"), card.planFields);
    }
    return object;
}

QJsonObject ReportJson::action(const ReportAction &action) {
    // Each change becomes its own object with before and after exactly as recorded. Unlike the
    // readable report, an empty value stays empty rather than "-", and RecordedAction::SET is not
    // put into words.
    QJsonArray fields;
    for (const FieldChange &change : action.fields)
        fields.append(QJsonObject{{QStringLiteral("field"), change.field},
                                  {QStringLiteral("before"), change.before},
                                  {QStringLiteral("after"), change.after}});
    QJsonObject object{{QStringLiteral("when"), when(action.atMs)},
                       {QStringLiteral("serial"), action.serial},
                       {QStringLiteral("mac"), action.mac},
                       {QStringLiteral("action"), RecordedAction::kindName(action.kind)},
                       {QStringLiteral("fields"), fields},
                       {QStringLiteral("who"), action.who},
                       {QStringLiteral("outcome"), RecordedAction::outcomeName(action.outcome)},
                       {QStringLiteral("reason"), action.reason}};
    // new_mac appears only for an action that recorded a new MAC, so a reader should test whether
    // the key exists rather than expect an empty string.
    if (!action.newMac.isEmpty())
        object.insert(QStringLiteral("new_mac"), action.newMac);
    return object;
}

QByteArray ReportJson::write(const HandoverReport &report) {
    const ReportHeader &header = report.header;
    const ReportSummary &summary = report.summary;
    QJsonArray cards;
    // Each array keeps the order of the report's lists.
    for (const ReportCard &card : report.cards)
        cards.append(ReportJson::card(card, report.withPlan));
    QJsonArray actions;
    for (const ReportAction &action : report.actions)
        actions.append(ReportJson::action(action));
    QJsonArray absent;
    for (const ReportCard &card : report.absent)
        absent.append(ReportJson::card(card, false));
    const QJsonObject object{{QStringLiteral("site"), header.site},
                             {QStringLiteral("from"), when(header.fromMs)},
                             {QStringLiteral("to"), when(header.toMs)},
                             {QStringLiteral("technician"), header.technician},
                             {QStringLiteral("host"), header.host},
                             {QStringLiteral("version"), header.version},
                             {QStringLiteral("made"), when(header.madeMs)},
                             {QStringLiteral("summary"),
                              QJsonObject{{QStringLiteral("found"), summary.found},
                                          {QStringLiteral("changed"), summary.changed},
                                          {QStringLiteral("verified"), summary.verified},
                                          {QStringLiteral("not_verified"), summary.notVerified},
                                          {QStringLiteral("absent"), summary.absent},
                                          {QStringLiteral("warnings"), summary.warnings}}},
                             {QStringLiteral("cards"), cards},
                             {QStringLiteral("actions"), actions},
                             {QStringLiteral("absent"), absent}};
    // QJsonObject keeps its keys sorted, so the keys in the output appear in alphabetical order,
    // not in the order written above.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}
