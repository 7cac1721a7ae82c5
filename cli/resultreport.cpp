/*
 * Presents the outcome of provisioning entries for people and for scripts. m_entries and m_results
 * are parallel vectors paired by index and held by reference: both must outlive the report, and
 * the results need at least as many items as the entries. writeTable prints an aligned table, json
 * gives one object per entry, reportProblems says one line per entry that did not succeed, and
 * allSucceeded checks the results. A non-empty source adds a LINE column, a "line" field and a
 * "FILE:LINE: " prefix to problem lines.
 */
#include "resultreport.h"

#include "cardjson.h"
#include "texttable.h"

#include <algorithm>

ResultReport::ResultReport(const QVector<PlanEntry> &entries, const QVector<EntryResult> &results,
                           const QString &source)
    : m_entries(entries), m_results(results), m_source(source) {}

// Every Outcome has its own fixed text; a value outside the enumeration gives an empty string.
QString ResultReport::key(EntryResult::Outcome outcome) {
    switch (outcome) {
    case EntryResult::Outcome::Verified:
        return QStringLiteral("verified");
    case EntryResult::Outcome::NotVerified:
        return QStringLiteral("not-verified");
    case EntryResult::Outcome::Refused:
        return QStringLiteral("refused");
    case EntryResult::Outcome::NoAnswer:
        return QStringLiteral("no-answer");
    case EntryResult::Outcome::Failed:
        return QStringLiteral("failed");
    case EntryResult::Outcome::Skipped:
        return QStringLiteral("skipped");
    case EntryResult::Outcome::Planned:
        return QStringLiteral("planned");
    case EntryResult::Outcome::Unchanged:
        return QStringLiteral("unchanged");
    case EntryResult::Outcome::Missing:
        return QStringLiteral("missing");
    }
    return QString();
}

// For example, ("sites.csv", 7) gives "sites.csv:7: ", ("sites.csv", 0) gives "sites.csv: ", and
// an empty source gives "" whatever the line.
QString ResultReport::where(const QString &source, int line) {
    if (source.isEmpty())
        return QString();
    return line > 0 ? QStringLiteral("%1:%2: ").arg(source).arg(line)
                    : source + QStringLiteral(": ");
}

QJsonArray ResultReport::reportSheetErrors(Console &console, const QString &source,
                                           QVector<SheetError> errors) {
    // The stable sort keeps errors on the same line in their found order; `errors` is taken by
    // value, so the caller's vector keeps its order.
    std::stable_sort(errors.begin(), errors.end(),
                     [](const SheetError &a, const SheetError &b) { return a.line < b.line; });
    QJsonArray list;
    for (const SheetError &error : errors) {
        console.problem(where(source, error.line) + error.message);
        list << QJsonObject{{QStringLiteral("line"), error.line},
                            {QStringLiteral("message"), error.message}};
    }
    return list;
}

void ResultReport::writeTable(QTextStream &out, bool dryRun) const {
    // A card named on the command line has no source, so the LINE column is dropped.
    const bool withLine = !m_source.isEmpty();
    QStringList headers;
    if (withLine)
        headers << QStringLiteral("LINE");
    headers << QStringLiteral("SERIAL") << QStringLiteral("MAC") << QStringLiteral("INTERFACE");
    if (dryRun)
        headers << QStringLiteral("NOW") << QStringLiteral("NEW");
    else
        headers << QStringLiteral("RESULT") << QStringLiteral("DETAIL");
    TextTable table(headers);
    for (int i = 0; i < m_entries.size(); ++i) {
        const PlanEntry &entry = m_entries.at(i);
        const EntryResult &result = m_results.at(i);
        QStringList cells;
        if (withLine)
            cells << QString::number(entry.line);
        cells << entry.serial << entry.mac << entry.card.interfaceName;
        // In a dry run, NOW is blank when no card record was found. NEW shows the planned settings
        // only for a Planned entry; otherwise it shows the outcome, such as "unchanged" or a
        // refusal with its detail.
        if (dryRun) {
            cells << (entry.card.record ? SettingsRules::describe(entry.before) : QString())
                  << (result.outcome == EntryResult::Outcome::Planned
                          ? SettingsRules::describe(entry.after)
                          : outcomeText(result));
        } else {
            // The RESULT cell uses EntryResult::name, the name for people, while json() uses
            // key().
            cells << EntryResult::name(result.outcome) << detail(entry, result);
        }
        table.addRow(cells);
    }
    table.write(out);
}

QString ResultReport::outcomeText(const EntryResult &result) {
    const QString name = EntryResult::name(result.outcome);
    // For example, Refused with detail "wrong login" gives "refused: wrong login", and an empty
    // detail gives the name alone.
    return result.detail.isEmpty() ? name : name + QStringLiteral(": ") + result.detail;
}

QString ResultReport::detail(const PlanEntry &entry, const EntryResult &result) {
    // The outside note is added only on success, after the detail and a space, or alone when the
    // detail is empty.
    if (!result.succeeded() || !entry.outsideNote)
        return result.detail;
    return result.detail.isEmpty() ? *entry.outsideNote
                                   : result.detail + QLatin1Char(' ') + *entry.outsideNote;
}

QJsonArray ResultReport::json() const {
    QJsonArray rows;
    for (int i = 0; i < m_entries.size(); ++i) {
        const PlanEntry &entry = m_entries.at(i);
        const EntryResult &result = m_results.at(i);
        // "before" and "written" are null when no card record was found, even though the entry
        // holds both records.
        const auto settings = [&entry](const CardRecord &record) {
            return entry.card.record ? QJsonValue(CardJson::settings(record))
                                     : QJsonValue(QJsonValue::Null);
        };
        QJsonObject row{
            {QStringLiteral("serial"), entry.serial},
            {QStringLiteral("mac"), entry.mac},
            {QStringLiteral("interface"), entry.card.interfaceName},
            {QStringLiteral("result"), key(result.outcome)},
            {QStringLiteral("detail"), result.detail},
            {QStringLiteral("before"), settings(entry.before)},
            {QStringLiteral("written"), settings(entry.after)},
            {QStringLiteral("changes"),
             entry.card.record ? QJsonArray::fromStringList(
                                     SettingsRules::changedSettings(entry.before, entry.after))
                               : QJsonArray()},
            {QStringLiteral("reported"), result.reported
                                             ? QJsonValue(CardJson::settings(*result.reported))
                                             : QJsonValue(QJsonValue::Null)},
        };
        if (!m_source.isEmpty())
            row.insert(QStringLiteral("line"), entry.line);
        // "note" is present on every row, null unless the entry succeeded and has an outside note,
        // so each row has the same keys.
        row.insert(QStringLiteral("note"), result.succeeded() && entry.outsideNote
                                               ? QJsonValue(*entry.outsideNote)
                                               : QJsonValue(QJsonValue::Null));
        rows << row;
    }
    return rows;
}

void ResultReport::reportProblems(Console &console) const {
    for (int i = 0; i < m_entries.size(); ++i) {
        const EntryResult &result = m_results.at(i);
        if (result.succeeded())
            continue;
        const PlanEntry &entry = m_entries.at(i);
        // For example, "sites.csv:4: card <mac> (serial "<serial>"): refused: wrong login".
        console.problem(
            where(m_source, entry.line) +
            tr("card %1 (serial \"%2\"): %3").arg(entry.mac, entry.serial, outcomeText(result)));
    }
}

// True for an empty result list.
bool ResultReport::allSucceeded() const {
    for (const EntryResult &result : m_results) {
        if (!result.succeeded())
            return false;
    }
    return true;
}
