#include "setcommand.h"

#include "cardselector.h"
#include "commandoptions.h"
#include "exitstatus.h"
#include "linksession.h"
#include "passwordsource.h"
#include "provisioner.h"
#include "resultreport.h"

#include <QJsonDocument>
#include <QJsonObject>

int SetCommand::run(const QStringList &arguments, Console &console) {
    CommandOptions options(
        QStringLiteral("set CARD (--ip A --mask M --gateway G | --dhcp) [--user USER "
                       "[--password-file FILE] | --no-protection] [--login USER "
                       "[--login-password-file FILE]] [--interface IF] [--json]"),
        tr("Writes one card's network and access settings and checks that the card took them.\n"
           "CARD is a MAC address or a serial number. Settings left out keep the card's values."));
    const QCommandLineOption ip(QStringLiteral("ip"), tr("Static address."), QStringLiteral("A"));
    const QCommandLineOption mask(QStringLiteral("mask"), tr("Network mask."), QStringLiteral("M"));
    const QCommandLineOption gateway(QStringLiteral("gateway"), tr("Default gateway."),
                                     QStringLiteral("G"));
    const QCommandLineOption dhcp(QStringLiteral("dhcp"), tr("Take the address from DHCP."));
    const QCommandLineOption user(
        QStringLiteral("user"),
        tr("Protect the card's web access: user (the password is typed, or read with "
           "--password-file)."),
        QStringLiteral("USER"));
    const QCommandLineOption passwordFile(
        QStringLiteral("password-file"),
        tr("The new password: the first line of FILE (- reads standard input)."),
        QStringLiteral("FILE"));
    // Refused with the way to give it instead: a password in the arguments is public.
    QCommandLineOption password(QStringLiteral("password"), QString(), QStringLiteral("P"));
    password.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption open(QStringLiteral("no-protection"),
                                  tr("Remove the protection of the card's web access."));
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
    const QCommandLineOption json(QStringLiteral("json"), tr("The outcome as JSON."));
    for (const auto &option : {ip, mask, gateway, dhcp, user, passwordFile, password, open, login,
                               loginPasswordFile, interface, json})
        options.add(option);
    if (const auto status = options.parse(arguments, console, 1, 1))
        return *status;

    CardRequest request;
    const CardSelector selector = CardSelector::fromText(options.positional().first());
    const bool addressGiven = options.isSet(ip) || options.isSet(mask) || options.isSet(gateway);
    if (options.isSet(password)) {
        console.problem(PasswordSource::passwordOptionRefused(QStringLiteral("--password-file")));
        return EXIT_BAD_INPUT;
    }
    if (options.value(login).contains(QLatin1Char(':'))) {
        console.problem(PasswordSource::loginWithPasswordRefused());
        return EXIT_BAD_INPUT;
    }
    for (const auto &[file, owner] : {std::pair{passwordFile, user}, {loginPasswordFile, login}}) {
        if (options.isSet(file) && !options.isSet(owner)) {
            console.problem(tr("--%1 needs --%2").arg(file.names().first(), owner.names().first()));
            return EXIT_BAD_INPUT;
        }
    }
    const bool accessGiven = options.isSet(user);
    if (options.isSet(dhcp) && addressGiven) {
        console.problem(tr("--dhcp cannot be combined with --ip, --mask or --gateway"));
        return EXIT_BAD_INPUT;
    }
    if (options.isSet(open) && accessGiven) {
        console.problem(tr("--no-protection cannot be combined with --user"));
        return EXIT_BAD_INPUT;
    }
    if (!options.isSet(dhcp) && !addressGiven && !accessGiven && !options.isSet(open)) {
        console.problem(
            tr("nothing to set: give --ip/--mask/--gateway, --dhcp, --user or --no-protection"));
        return EXIT_BAD_INPUT;
    }
    if (options.isSet(dhcp))
        request.change.dhcp = true;
    request.change.ip = options.value(ip);
    request.change.mask = options.value(mask);
    request.change.gateway = options.value(gateway);
    if (options.isSet(open))
        request.change.protection = false;
    if (accessGiven) {
        request.change.protection = true;
        request.change.user = options.value(user);
    }
    // Addresses are checked before anything is searched or sent.
    for (const auto &option : {ip, mask, gateway}) {
        if (options.isSet(option) && !SettingsForm::isAddress(options.value(option))) {
            console.problem(tr("--%1 \"%2\" is not an IPv4 address")
                                .arg(option.names().first(), options.value(option)));
            return EXIT_BAD_INPUT;
        }
    }
    // The passwords, before anything is searched or sent: the login's first (the first
    // line of standard input when both read it), then the new one.
    PasswordSource passwords;
    if (options.isSet(login)) {
        const Secret secret = passwords.read(
            QStringLiteral("--login-password-file"),
            options.isSet(loginPasswordFile) ? std::optional(options.value(loginPasswordFile))
                                             : std::nullopt,
            tr("Password of user %1 on the card: ").arg(options.value(login)), false);
        if (!secret.ok()) {
            console.problem(secret.problem);
            return EXIT_BAD_INPUT;
        }
        request.loginUser = options.value(login);
        request.loginPassword = secret.password;
    }
    if (accessGiven) {
        const Secret secret = passwords.read(
            QStringLiteral("--password-file"),
            options.isSet(passwordFile) ? std::optional(options.value(passwordFile)) : std::nullopt,
            tr("New password for user %1: ").arg(options.value(user)), true);
        if (!secret.ok()) {
            console.problem(secret.problem);
            return EXIT_BAD_INPUT;
        }
        request.change.password = secret.password;
    }

    LinkSession session(console, options.value(interface));
    const std::optional<SearchResult> found = session.search();
    if (!found)
        return EXIT_CARD_FAILED;
    QString error;
    const QVector<FoundCard> matches = selector.matches(found->cards);
    const std::optional<FoundCard> card = selector.matchOne(found->cards, error);
    if (!card) {
        console.problem(error);
        return matches.isEmpty() ? EXIT_CARD_FAILED : EXIT_BAD_INPUT;
    }
    request.mac = card->device->macText();
    const ProvisioningPlan plan = ProvisioningPlan::build({request}, {*card});
    if (!plan.isValid()) {
        for (const SheetError &fault : plan.errors())
            console.problem(fault.message);
        return EXIT_BAD_INPUT;
    }

    Provisioner provisioner(session.link(), session.onlyInterface());
    PhaseTimes times;
    const QVector<EntryResult> results = provisioner.run(plan.entries(), times);
    const ResultReport report(plan.entries(), results, QString());
    if (options.isSet(json))
        console.out()
            << QJsonDocument(report.json().first().toObject()).toJson(QJsonDocument::Indented);
    else
        report.writeTable(console.out(), false);
    console.out().flush();
    report.reportProblems(console);
    return report.allSucceeded() ? EXIT_DONE : EXIT_CARD_FAILED;
}
