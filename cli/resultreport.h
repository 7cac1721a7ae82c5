#pragma once
// The outcome of `apply` and `set` for people (an aligned table, one row per card or
// spreadsheet line) and for scripts (JSON), and the problem lines of the cards that
// did not get their settings.

#include "console.h"
#include "provisioner.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

class ResultReport {
    Q_DECLARE_TR_FUNCTIONS(ResultReport)

public:
    // `source` names where the rows come from in problem lines ("sites.csv"); empty
    // for a card named on the command line (no line column then).
    ResultReport(const QVector<PlanEntry> &entries, const QVector<EntryResult> &results,
                 const QString &source);

    void writeTable(QTextStream &out, bool dryRun) const;
    QJsonArray json() const;
    // One problem line for every card that did not succeed.
    void reportProblems(Console &console) const;
    bool allSucceeded() const;

    // The result's name for scripts: verified, not-verified, refused, no-answer,
    // failed, skipped, planned, unchanged, missing.
    static QString key(EntryResult::Outcome outcome);
    // "FILE:LINE: " or "".
    static QString where(const QString &source, int line);
    // The faults of a sheet, by line, each a problem line "FILE:LINE: message"; the same
    // as JSON objects {line, message}.
    static QJsonArray reportSheetErrors(Console &console, const QString &source,
                                        QVector<SheetError> errors);

private:
    // "refused: wrong login": the result's name, and its detail when it has one.
    static QString outcomeText(const EntryResult &result);
    // The DETAIL cell: the result's detail, and on success the outside note.
    static QString detail(const PlanEntry &entry, const EntryResult &result);

    const QVector<PlanEntry> &m_entries;
    const QVector<EntryResult> &m_results;
    QString m_source;
};
