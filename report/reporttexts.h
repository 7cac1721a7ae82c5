#pragma once
// The words of the handover report that a person reads (HTML and PDF), in the user's
// language: titles, column names, yes and no, the warnings, the plan's verdicts, the
// actions and their outcomes, dates; and a card's text made safe to show as text
// (control characters and direction marks shown as what they are). The CSV and JSON
// keep the stable names instead.

#include "handoverreport.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

class ReportTexts {
    Q_DECLARE_TR_FUNCTIONS(ReportTexts)

public:
    static QString title();
    static QString yesNo(bool yes);
    static QString when(qint64 ms); // local date and time, "2026-12-14 02:30"
    static QString warning(const QString &name, const QStringList &conflicts);
    static QString warnings(const ReportCard &card);
    static QString plan(const ReportCard &card);
    static QString action(RecordedAction::Kind kind);
    static QString outcome(const ReportAction &action);
    static QString fields(const ReportAction &action);
    // A field's value as the record kept it: "-" for none, "set" in words.
    static QString value(const QString &kept);
    static QString card(const QString &serial, const QString &mac);
    static QString pageOf(int page, int pages);
    // The column names of the cards' table, in order; without the plan's when there is none.
    static QStringList cardColumns(bool withPlan);
    static QStringList cardCells(const ReportCard &card, bool withPlan);
    static QStringList actionColumns();
    static QStringList actionCells(const ReportAction &action);
    static QStringList summaryLines(const ReportSummary &summary);
    static QStringList headerLines(const ReportHeader &header);
    // A card's text as text: each control character, direction mark or override as its
    // code ("[U+0007]", "[U+202E]"), so that none reorders, hides or breaks what follows.
    static QString shown(const QString &text);
};
