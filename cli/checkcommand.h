#pragma once
// idevuva-cli check: one search, then each card of a site plan (the sheet apply reads)
// compared with what it reports: as planned, differs (which settings, planned and
// found), missing; and every card listed that the plan does not name. Nothing is sent.

#include "command.h"

#include "siteplan.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QStringList>
#include <QVector>

class CardLink;
class QTextStream;

class CheckCommand : public Command {
    Q_DECLARE_TR_FUNCTIONS(CheckCommand)

public:
    CheckCommand();

protected:
    int execute(const CommandOptions &options, Console &console, CardLink &link) const override;

private:
    // The sheet's faults by line, as problem lines and (for --json) as the document;
    // the exit status.
    static int refuse(Console &console, const QString &source, const QVector<SheetError> &errors,
                      bool json);
    static void writeTable(const PlanComparison &comparison, QTextStream &out);
    static QJsonObject json(const QString &source, const PlanComparison &comparison,
                            const QVector<FoundCard> &cards);
    // The result's words in the table.
    static QString resultText(PlanResult::Kind kind);
    // What differs, for people: "ip planned 192.168.0.50, found 192.168.0.10; password
    // differs".
    static QString differencesText(const PlanResult &result);

    const QCommandLineOption m_json;
    const QCommandLineOption m_interface;
};
