#pragma once
// idevuva-cli apply: many cards from a spreadsheet. Every row is checked before
// anything is sent; then one command per card that differs from its row (a card that
// has its settings already gets none) and one search that verifies them.

#include "command.h"

#include "provisioningplan.h"

#include <QCoreApplication>
#include <QStringList>
#include <QVector>

#include <optional>

class CardLink;
class QElapsedTimer;

class ApplyCommand : public Command {
    Q_DECLARE_TR_FUNCTIONS(ApplyCommand)

public:
    ApplyCommand();

protected:
    int execute(const CommandOptions &options, Console &console, CardLink &link) const override;

private:
    // What the command line asks of this run.
    struct Settings {
        QString path;   // the sheet; "-" for standard input
        QString source; // the name the problem lines give it
        QString interface;
        bool dryRun = false;
        bool json = false;
        bool timings = false;
        bool skipMissing = false;
        Login login; // for the protected cards whose row gives none
    };
    // The settings of this run; the problem when its options cannot go together or the
    // login's password cannot be read.
    std::optional<QString> readSettings(const CommandOptions &options, Settings &settings) const;
    // The sheet's rows as requests; an exit status when the sheet is refused.
    static std::optional<int> readRequests(const Settings &settings, Console &console,
                                           QVector<CardRequest> &requests,
                                           QVector<SheetError> &errors);
    // The search, the plan and (unless a dry run) the commands and the verifying search,
    // then the report; the exit status.
    // A row whose card did not answer the search says that --skip-missing would apply
    // the others (when it was not given).
    static void pointToSkipMissing(QVector<SheetError> &errors,
                                   const QVector<CardRequest> &requests,
                                   const QVector<FoundCard> &cards, PlanOptions options);
    static int carryOut(const Settings &settings, Console &console, CardLink &link,
                        const QVector<CardRequest> &requests, QVector<SheetError> errors,
                        const QElapsedTimer &total);

    const QCommandLineOption m_dryRun;
    const QCommandLineOption m_json;
    const QCommandLineOption m_interface;
    const QCommandLineOption m_timings;
    const QCommandLineOption m_skipMissing;
    const QCommandLineOption m_login;
    const QCommandLineOption m_loginPasswordFile;
};
