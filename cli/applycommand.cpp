/*
 * Configures many cards from a CSV sheet. The options and login are read first, and the sheet is
 * read and turned into requests; a fault in either step ends the run at once. Then one search
 * finds the cards, and ProvisioningPlan matches each row to a card. Row faults of the requests and
 * of the plan are gathered, and any of them stops the run before a command is sent, reported by
 * refuse(). Otherwise Provisioner runs the plan, or only describes it with --dry-run, and
 * ResultReport writes the outcome.
 */
#include "applycommand.h"

#include "exitstatus.h"
#include "linksession.h"
#include "passwordsource.h"
#include "provisioner.h"
#include "provisioningsheet.h"
#include "resultreport.h"
#include "sheetfile.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <optional>

namespace {

// The faults of the sheet, by line, as problem lines and (for --json) as the document.
int refuse(Console &console, const QString &source, const QVector<SheetError> &errors, bool json,
           bool dryRun) {
    // The problem lines are written in both modes. With --json the same faults also go to standard
    // output beside an empty rows array, and the status is EXIT_BAD_INPUT in every case.
    const QJsonArray list = ResultReport::reportSheetErrors(console, source, errors);
    if (json) {
        console.out() << Console::json(
            QJsonDocument(QJsonObject{{QStringLiteral("file"), source},
                                      {QStringLiteral("dry_run"), dryRun},
                                      {QStringLiteral("errors"), list},
                                      {QStringLiteral("rows"), QJsonArray()}}),
            QJsonDocument::Indented);
        console.out().flush();
    }
    return EXIT_BAD_INPUT;
}

} // namespace

ApplyCommand::ApplyCommand()
    : Command(QStringLiteral("apply"),
              QStringLiteral("apply FILE [--dry-run] [--json] [--interface IF] [--timings] "
                             "[--skip-missing] [--login USER [--login-password-file FILE]]"),
              tr("many cards from a spreadsheet (CSV)"),
              tr("Configures many cards from a spreadsheet saved as CSV (see idevuva-cli(1)).\n"
                 "Columns: serial or mac, and ip, mask, gateway, dhcp, user, password, "
                 "login_user,\nlogin_password. Nothing is sent when any row is wrong, nor to a "
                 "card that has its\nrow's settings already."),
              1, 1),
      m_dryRun(QStringLiteral("dry-run"), tr("Print the plan and send nothing.")),
      m_json(jsonOption(tr("The outcome as one JSON document."))), m_interface(interfaceOption()),
      m_timings(QStringLiteral("timings"), tr("Say how long each phase took, on standard error.")),
      m_skipMissing(QStringLiteral("skip-missing"),
                    tr("Report the cards that do not answer as missing and configure the others.")),
      m_login(loginOption()), m_loginPasswordFile(loginPasswordFileOption()) {
    for (const auto &option :
         {m_dryRun, m_json, m_interface, m_timings, m_skipMissing, m_login, m_loginPasswordFile})
        addOption(option);
}

int ApplyCommand::execute(const CommandOptions &options, Console &console, CardLink &link) const {
    // Started before the options are read, so the total on the --timings line covers the whole
    // run.
    QElapsedTimer total;
    total.start();
    Settings settings;
    if (const std::optional<QString> problem = readSettings(options, settings)) {
        console.problem(*problem);
        return EXIT_BAD_INPUT;
    }
    QVector<CardRequest> requests;
    QVector<SheetError> errors;
    // readRequests() returns a status only when the run must end; row faults it finds stay in
    // errors and are reported together with the plan's.
    if (const std::optional<int> status = readRequests(settings, console, requests, errors))
        return *status;
    return carryOut(settings, console, link, requests, errors, total);
}

std::optional<QString> ApplyCommand::readSettings(const CommandOptions &options,
                                                  Settings &settings) const {
    settings.path = options.positional().first();
    // The reports and the JSON use the file's name without its directory; for standard input ("-")
    // it stays "-".
    settings.source = QFileInfo(settings.path).fileName();
    settings.interface = options.value(m_interface);
    settings.dryRun = options.isSet(m_dryRun);
    settings.json = options.isSet(m_json);
    settings.timings = options.isSet(m_timings);
    settings.skipMissing = options.isSet(m_skipMissing);
    if (const std::optional<QString> problem = loginUsageProblem(options))
        return problem;
    // Standard input holds the whole sheet: the login's password must come from a file.
    if (settings.path == QLatin1String("-") && options.isSet(m_login) &&
        options.value(m_loginPasswordFile) == QLatin1String("-"))
        return tr("the sheet and the login's password cannot both be read from standard input");
    // readLogin fills settings.login, and any problem it returns ends the run as bad input.
    PasswordSource passwords;
    return readLogin(options, passwords, settings.login);
}

std::optional<int> ApplyCommand::readRequests(const Settings &settings, Console &console,
                                              QVector<CardRequest> &requests,
                                              QVector<SheetError> &errors) {
    QString why;
    const std::optional<QByteArray> bytes = SheetFile::read(settings.path, why);
    if (!bytes) {
        console.problem(QStringLiteral("%1: %2").arg(settings.path, why));
        return EXIT_BAD_INPUT;
    }
    const ProvisioningSheet sheet = ProvisioningSheet::read(*bytes);
    // A sheet that cannot be read as a whole is refused at once, before any search.
    if (!sheet.isValid())
        return refuse(console, settings.source, sheet.errors(), settings.json, settings.dryRun);
    // fromSheet() notes faults of single rows in errors; they are not refused here but carried to
    // carryOut(), so one refusal lists them with the plan's.
    requests = CardRequest::fromSheet(sheet.rows(), errors);
    if (sheet.rows().isEmpty())
        return refuse(console, settings.source, {SheetError{0, tr("the sheet has no card rows")}},
                      settings.json, settings.dryRun);
    return std::nullopt;
}

void ApplyCommand::pointToSkipMissing(QVector<SheetError> &errors,
                                      const QVector<CardRequest> &requests,
                                      const QVector<FoundCard> &cards, PlanOptions options) {
    // The rows the plan holds as missing when missing cards are allowed.
    options.allowMissing = true;
    // The lenient plan is built with no host networks and serves only to learn which rows it holds
    // as missing; its other faults are ignored.
    const ProvisioningPlan lenient =
        ProvisioningPlan::build(requests, cards, SettingsSite{cards, {}}, options);
    QSet<int> missingLines;
    for (const PlanEntry &entry : lenient.entries()) {
        if (entry.hold == PlanEntry::Hold::Missing)
            missingLines.insert(entry.line);
    }
    for (SheetError &error : errors) {
        if (missingLines.contains(error.line))
            error.message += QLatin1Char(' ') + tr("(--skip-missing applies the others)");
    }
}

int ApplyCommand::carryOut(const Settings &settings, Console &console, CardLink &link,
                           const QVector<CardRequest> &requests, QVector<SheetError> errors,
                           const QElapsedTimer &total) {
    // The cards now: every row must name exactly one of them.
    LinkSession session(console, link, settings.interface);
    QElapsedTimer phase;
    phase.start();
    const std::optional<SearchResult> found = session.search();
    // Timed on its own for the --timings line.
    const qint64 searchMs = phase.elapsed();
    if (!found)
        return EXIT_CARD_FAILED;
    PlanOptions options;
    // Rows whose card already has their settings are left alone, as the help text promises.
    options.leaveUnchanged = true;
    options.allowMissing = settings.skipMissing;
    options.refuseWrongLogin = true;
    options.loginUser = settings.login.user;
    options.loginPassword = settings.login.password;
    const ProvisioningPlan plan = ProvisioningPlan::build(
        requests, found->cards, SettingsSite{found->cards, HostNetworks::fromSystem()}, options);
    // The plan's faults join the sheet's row faults, so a single refusal lists both.
    errors += plan.errors();
    // The missing rows get the hint only when the plan failed and --skip-missing was not given.
    if (!plan.isValid() && !settings.skipMissing)
        pointToSkipMissing(errors, requests, found->cards, options);
    if (!errors.isEmpty()) {
        const int status = refuse(console, settings.source, errors, settings.json, settings.dryRun);
        // A card not found may be on an interface that could not be searched: the sheet
        // need not be wrong.
        return session.incomplete() ? EXIT_CARD_FAILED : status;
    }

    PhaseTimes times;
    // A dry run sends nothing and is not given times; only a real run fills the command and verify
    // phase times.
    const QVector<EntryResult> results =
        settings.dryRun
            ? Provisioner::dryRun(plan.entries())
            : Provisioner(session.link(), session.onlyInterface()).run(plan.entries(), times);
    const ResultReport report(plan.entries(), results, settings.source);
    if (settings.json) {
        console.out() << Console::json(
            QJsonDocument(QJsonObject{{QStringLiteral("file"), settings.source},
                                      {QStringLiteral("dry_run"), settings.dryRun},
                                      {QStringLiteral("errors"), QJsonArray()},
                                      {QStringLiteral("rows"), report.json()}}),
            QJsonDocument::Indented);
    } else {
        report.writeTable(console.out(), settings.dryRun);
    }
    // Standard output is flushed before reportProblems() writes the problem lines.
    console.out().flush();
    report.reportProblems(console);
    if (settings.timings) {
        console.problem(
            tr("timing: search %1 ms, commands %2 ms, verifying search %3 ms, total %4 ms")
                .arg(searchMs)
                .arg(times.commandsMs)
                .arg(times.verifyMs)
                .arg(total.elapsed()));
    }
    // An interface that could not be searched: a card of the plan may be there.
    return report.allSucceeded() && !session.incomplete() ? EXIT_DONE : EXIT_CARD_FAILED;
}
