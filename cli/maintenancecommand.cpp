#include "maintenancecommand.h"

#include "cardselector.h"
#include "commandoptions.h"
#include "exitstatus.h"
#include "failuretext.h"
#include "linksession.h"
#include "passwordsource.h"

int MaintenanceCommand::reboot(const QStringList &arguments, Console &console, CardLink &link) {
    return run(arguments, console, link, CMD_REBOOT);
}

int MaintenanceCommand::factoryReset(const QStringList &arguments, Console &console,
                                     CardLink &link) {
    return run(arguments, console, link, CMD_FACTORY_RESET);
}

int MaintenanceCommand::run(const QStringList &arguments, Console &console, CardLink &link,
                            int code) {
    const bool reset = code == CMD_FACTORY_RESET;
    CommandOptions options(
        reset ? QStringLiteral("factory-reset CARD [--yes] [--login USER [--login-password-file "
                               "FILE]] [--interface IF]")
              : QStringLiteral(
                    "reboot CARD [--login USER [--login-password-file FILE]] [--interface IF]"),
        reset ? tr("Returns one card to its factory settings. Asks first on a terminal; elsewhere\n"
                   "it needs --yes. CARD is a MAC address or a serial number.")
              : tr("Restarts one card. CARD is a MAC address or a serial number."));
    const QCommandLineOption yes(QStringLiteral("yes"), tr("Do not ask for confirmation."));
    const QCommandLineOption login(
        QStringLiteral("login"),
        tr("The user a protected card reports (its password is typed, or read with "
           "--login-password-file)."),
        QStringLiteral("USER"));
    const QCommandLineOption loginPasswordFile(
        QStringLiteral("login-password-file"),
        tr("The protected card's password: the first line of FILE (- reads standard input)."),
        QStringLiteral("FILE"));
    const QCommandLineOption interface(QStringLiteral("interface"),
                                       tr("Search only this interface."), QStringLiteral("IF"));
    if (reset)
        options.add(yes);
    options.add(login);
    options.add(loginPasswordFile);
    options.add(interface);
    if (const auto status = options.parse(arguments, console, 1, 1))
        return *status;

    std::optional<QString> loginUser;
    std::optional<QString> loginPassword;
    if (options.value(login).contains(QLatin1Char(':'))) {
        console.problem(PasswordSource::loginWithPasswordRefused());
        return EXIT_BAD_INPUT;
    }
    if (options.isSet(loginPasswordFile) && !options.isSet(login)) {
        console.problem(tr("--login-password-file needs --login"));
        return EXIT_BAD_INPUT;
    }
    const bool confirmed = reset && options.isSet(yes);
    if (reset && !confirmed && !console.inIsTerminal()) {
        console.problem(
            tr("factory-reset asks for confirmation: give --yes when not on a terminal"));
        return EXIT_BAD_INPUT;
    }
    if (options.isSet(login)) {
        const Secret secret = PasswordSource().read(
            QStringLiteral("--login-password-file"),
            options.isSet(loginPasswordFile) ? std::optional(options.value(loginPasswordFile))
                                             : std::nullopt,
            tr("Password of user %1 on the card: ").arg(options.value(login)), false);
        if (!secret.ok()) {
            console.problem(secret.problem);
            return EXIT_BAD_INPUT;
        }
        loginUser = options.value(login);
        loginPassword = secret.password;
    }

    LinkSession session(console, link, options.value(interface));
    const std::optional<SearchResult> found = session.search();
    if (!found)
        return EXIT_CARD_FAILED;
    const CardSelector selector = CardSelector::fromText(options.positional().first());
    QString error;
    const std::optional<FoundCard> card = selector.matchOne(found->cards, error);
    if (!card) {
        console.problem(error);
        return selector.matches(found->cards).isEmpty() ? EXIT_CARD_FAILED : EXIT_BAD_INPUT;
    }
    const QString name =
        tr("card %1 (serial \"%2\")").arg(card->record->macText(), card->record->serialNumber());
    if (const std::optional<QString> problem =
            CardSelector::loginProblem(*card->record, loginUser, loginPassword)) {
        console.problem(tr("%1: skipped: %2").arg(name, *problem));
        return EXIT_CARD_FAILED;
    }
    if (reset && !confirmed &&
        !console.confirm(tr("Reset %1 to its factory settings?").arg(Console::printable(name)))) {
        console.problem(tr("%1: factory reset not confirmed; nothing sent").arg(name));
        return EXIT_BAD_INPUT;
    }

    const CommandResult result = session.command(*card, code);
    if (!result.done) {
        console.problem(QStringLiteral("%1: %2").arg(name, FailureText::reason(result.error)));
        return EXIT_CARD_FAILED;
    }
    console.out() << Console::printable(name) << ": "
                  << (reset ? tr("factory reset done") : tr("reboot done")) << '\n';
    console.out().flush();
    return EXIT_DONE;
}
