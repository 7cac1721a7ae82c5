/*
 * Gives every command the same run sequence. run builds the options from the command's own option
 * list and parses and counts the arguments. It then checks --interface against the interfaces the
 * link can use and sets up the record session, opening a named record before anything is sent
 * unless the command only reads it. Only then does it call the subclass's execute, and it finishes
 * the record afterwards. The options that commands share, and the reading of a login built on
 * them, are defined here too.
 */
#include "command.h"

#include "passwordsource.h"

#include "cardlink.h"
#include "exitstatus.h"
#include "recordsession.h"

#include <algorithm>

Command::Command(const QString &name, const QString &synopsis, const QString &summary,
                 const QString &description, int minPositional, int maxPositional)
    : m_name(name), m_synopsis(synopsis), m_summary(summary), m_description(description),
      m_minPositional(minPositional), m_maxPositional(maxPositional) {}

Command::~Command() = default;

void Command::addOptionsTo(CommandOptions &options) const {
    for (const QCommandLineOption &option : m_options)
        options.add(option);
}

int Command::run(const QStringList &arguments, Console &console, CardLink &link) const {
    CommandOptions options(m_synopsis, m_description);
    addOptionsTo(options);
    // parse returns a status when it has already answered --help or bad usage; run then stops with
    // that status.
    if (const auto status = options.parse(arguments, console, m_minPositional, m_maxPositional))
        return *status;
    if (const std::optional<QString> problem = interfaceProblem(options, link)) {
        console.problem(*problem);
        return EXIT_BAD_INPUT;
    }
    int status = EXIT_DONE;
    // fromOptions sets status only when it returns no session, which is why status is given a
    // value before the call.
    const std::unique_ptr<RecordSession> record =
        RecordSession::fromOptions(options, console, status);
    if (!record)
        return status;
    // A record the user named must be usable before anything is sent.
    if (record->named() && !readsRecordOnly()) {
        const QString problem = record->openNow();
        if (!problem.isEmpty()) {
            console.problem(problem);
            return EXIT_BAD_INPUT;
        }
    }
    options.setRecord(record.get());
    status = execute(options, console, link);
    // The record is finished whatever status execute returns.
    record->finish();
    return status;
}

std::optional<QString> Command::interfaceProblem(const CommandOptions &options,
                                                 CardLink &link) const {
    const QCommandLineOption option = interfaceOption();
    // Only commands that registered --interface are checked. A new interfaceOption() is matched by
    // its names against the stored copies.
    const bool taken =
        std::any_of(m_options.begin(), m_options.end(), [&option](const QCommandLineOption &mine) {
            return mine.names() == option.names();
        });
    if (!taken || !options.isSet(option))
        return std::nullopt;
    const QString name = options.value(option);
    LinkError error;
    QStringList usable = link.usableInterfaces(&error);
    // When the helper cannot list them, the search says why.
    if (error.kind != LinkError::None || usable.contains(name))
        return std::nullopt;
    // Sorting makes the usable interfaces appear in the same order each time.
    usable.sort();
    if (usable.isEmpty())
        return tr("--interface %1 is not a usable interface, and none is usable here").arg(name);
    return tr("--interface %1 is not a usable interface; usable: %2")
        .arg(name, usable.join(QStringLiteral(", ")));
}

QString Command::helpText() const {
    CommandOptions options(m_synopsis, m_description);
    addOptionsTo(options);
    return options.helpText();
}

QCommandLineOption Command::interfaceOption() {
    return QCommandLineOption(QStringLiteral("interface"), tr("Search only this interface."),
                              QStringLiteral("IF"));
}

QCommandLineOption Command::jsonOption(const QString &description) {
    return QCommandLineOption(QStringLiteral("json"), description);
}

QCommandLineOption Command::loginOption() {
    return QCommandLineOption(
        QStringLiteral("login"),
        tr("The user a protected card reports (its password is typed, or read with "
           "--login-password-file)."),
        QStringLiteral("USER"));
}

QCommandLineOption Command::loginPasswordFileOption() {
    return QCommandLineOption(
        QStringLiteral("login-password-file"),
        tr("The protected card's password: the first line of FILE (- reads standard input)."),
        QStringLiteral("FILE"));
}

std::optional<QString> Command::loginUsageProblem(const CommandOptions &options) {
    // Any colon in the user is taken as the USER:PASSWORD form and refused.
    if (options.value(loginOption()).contains(QLatin1Char(':')))
        return PasswordSource::loginWithPasswordRefused();
    if (options.isSet(loginPasswordFileOption()) && !options.isSet(loginOption()))
        return tr("--login-password-file needs --login");
    return std::nullopt;
}

std::optional<QString> Command::readLogin(const CommandOptions &options, PasswordSource &passwords,
                                          Login &login) {
    const QCommandLineOption user = loginOption();
    if (!options.isSet(user))
        return std::nullopt;
    const QCommandLineOption file = loginPasswordFileOption();
    // The file path is passed only when --login-password-file was given; without it,
    // PasswordSource is given no path and the prompt names the user.
    const Secret secret =
        passwords.read(QStringLiteral("--login-password-file"),
                       options.isSet(file) ? std::optional(options.value(file)) : std::nullopt,
                       tr("Password of user %1 on the card: ").arg(options.value(user)), false);
    if (!secret.ok())
        return secret.problem;
    // The login is filled only after its password has been read, so a failure leaves it unchanged.
    login.user = options.value(user);
    login.password = secret.password;
    return std::nullopt;
}
