#include "setcommand.h"

#include "cardselector.h"
#include "commandoptions.h"
#include "exitstatus.h"
#include "linksession.h"
#include "passwordsource.h"
#include "provisioner.h"
#include "resultreport.h"
#include "settingsrules.h"

#include <QJsonDocument>
#include <QJsonObject>

// The command's options, made once with their help texts.
struct SetCommand::Options {
    Options();

    QCommandLineOption ip, mask, gateway, dhcp, user, passwordFile, password, open, login,
        loginPasswordFile, interface, json;
};

SetCommand::Options::Options()
    : ip(QStringLiteral("ip"), tr("Static address."), QStringLiteral("A")),
      mask(QStringLiteral("mask"), tr("Network mask."), QStringLiteral("M")),
      gateway(QStringLiteral("gateway"), tr("Default gateway."), QStringLiteral("G")),
      dhcp(QStringLiteral("dhcp"), tr("Take the address from DHCP.")),
      user(QStringLiteral("user"),
           tr("Protect the card's web access: user (the password is typed, or read with "
              "--password-file)."),
           QStringLiteral("USER")),
      passwordFile(QStringLiteral("password-file"),
                   tr("The new password: the first line of FILE (- reads standard input)."),
                   QStringLiteral("FILE")),
      // Refused with the way to give it instead: a password in the arguments is public.
      password(QStringLiteral("password"), QString(), QStringLiteral("P")),
      open(QStringLiteral("no-protection"), tr("Remove the protection of the card's web access.")),
      login(QStringLiteral("login"),
            tr("The user a protected card reports (its password is typed, or read with "
               "--login-password-file)."),
            QStringLiteral("USER")),
      loginPasswordFile(
          QStringLiteral("login-password-file"),
          tr("The protected card's password: the first line of FILE (- reads standard input)."),
          QStringLiteral("FILE")),
      interface(QStringLiteral("interface"), tr("Search only this interface."),
                QStringLiteral("IF")),
      json(QStringLiteral("json"), tr("The outcome as JSON.")) {
    password.setFlags(QCommandLineOption::HiddenFromHelp);
}

int SetCommand::run(const QStringList &arguments, Console &console, CardLink &link) {
    CommandOptions options(
        QStringLiteral("set CARD (--ip A --mask M --gateway G | --dhcp) [--user USER "
                       "[--password-file FILE] | --no-protection] [--login USER "
                       "[--login-password-file FILE]] [--interface IF] [--json]"),
        tr("Writes one card's network and access settings and checks that the card took them.\n"
           "CARD is a MAC address or a serial number. Settings left out keep the card's values."));
    const Options o;
    for (const auto &option : {o.ip, o.mask, o.gateway, o.dhcp, o.user, o.passwordFile, o.password,
                               o.open, o.login, o.loginPasswordFile, o.interface, o.json})
        options.add(option);
    if (const auto status = options.parse(arguments, console, 1, 1))
        return *status;

    CardRequest request;
    if (const std::optional<QString> problem = readChange(options, o, request)) {
        console.problem(*problem);
        return EXIT_BAD_INPUT;
    }
    if (const std::optional<QString> problem = readPasswords(options, o, request)) {
        console.problem(*problem);
        return EXIT_BAD_INPUT;
    }
    LinkSession session(console, link, options.value(o.interface));
    return send(session, console, CardSelector::fromText(options.positional().first()), request,
                options.isSet(o.json));
}

std::optional<QString> SetCommand::readChange(const CommandOptions &options, const Options &o,
                                              CardRequest &request) {
    if (options.isSet(o.password))
        return PasswordSource::passwordOptionRefused(QStringLiteral("--password-file"));
    if (options.value(o.login).contains(QLatin1Char(':')))
        return PasswordSource::loginWithPasswordRefused();
    for (const auto &[file, owner] :
         {std::pair{o.passwordFile, o.user}, {o.loginPasswordFile, o.login}}) {
        if (options.isSet(file) && !options.isSet(owner))
            return tr("--%1 needs --%2").arg(file.names().first(), owner.names().first());
    }
    const bool addressGiven =
        options.isSet(o.ip) || options.isSet(o.mask) || options.isSet(o.gateway);
    const bool accessGiven = options.isSet(o.user);
    if (options.isSet(o.dhcp) && addressGiven)
        return tr("--dhcp cannot be combined with --ip, --mask or --gateway");
    if (options.isSet(o.open) && accessGiven)
        return tr("--no-protection cannot be combined with --user");
    if (!options.isSet(o.dhcp) && !addressGiven && !accessGiven && !options.isSet(o.open))
        return tr("nothing to set: give --ip/--mask/--gateway, --dhcp, --user or --no-protection");
    // Addresses are checked before anything is searched or sent.
    for (const auto &option : {o.ip, o.mask, o.gateway}) {
        if (options.isSet(option) && !SettingsRules::isAddress(options.value(option))) {
            SettingsProblem problem;
            problem.kind = SettingsProblem::NotAnAddress;
            problem.field = QStringLiteral("--") + option.names().first();
            problem.value = options.value(option);
            return problem.textWithField();
        }
    }

    // An option left out keeps the card's value.
    const auto given = [&options](const QCommandLineOption &option) {
        return options.isSet(option) ? std::optional<QString>(options.value(option)) : std::nullopt;
    };
    if (options.isSet(o.dhcp))
        request.change.dhcp = true;
    request.change.ip = given(o.ip);
    request.change.mask = given(o.mask);
    request.change.gateway = given(o.gateway);
    if (options.isSet(o.open))
        request.change.protection = false;
    if (accessGiven) {
        request.change.protection = true;
        request.change.user = options.value(o.user);
    }
    return std::nullopt;
}

std::optional<QString> SetCommand::readPasswords(const CommandOptions &options, const Options &o,
                                                 CardRequest &request) {
    const auto file = [&options](const QCommandLineOption &option) {
        return options.isSet(option) ? std::optional(options.value(option)) : std::nullopt;
    };
    // The login's first (the first line of standard input when both read it), then the
    // new one.
    PasswordSource passwords;
    if (options.isSet(o.login)) {
        const Secret secret = passwords.read(
            QStringLiteral("--login-password-file"), file(o.loginPasswordFile),
            tr("Password of user %1 on the card: ").arg(options.value(o.login)), false);
        if (!secret.ok())
            return secret.problem;
        request.loginUser = options.value(o.login);
        request.loginPassword = secret.password;
    }
    if (options.isSet(o.user)) {
        const Secret secret =
            passwords.read(QStringLiteral("--password-file"), file(o.passwordFile),
                           tr("New password for user %1: ").arg(options.value(o.user)), true);
        if (!secret.ok())
            return secret.problem;
        request.change.password = secret.password;
    }
    return std::nullopt;
}

int SetCommand::send(LinkSession &session, Console &console, const CardSelector &selector,
                     CardRequest request, bool json) {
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
    request.mac = card->record->macText();
    const ProvisioningPlan plan = ProvisioningPlan::build(
        {request}, {*card}, SettingsSite{found->cards, HostNetworks::fromSystem()});
    if (!plan.isValid()) {
        for (const SheetError &fault : plan.errors())
            console.problem(fault.message);
        return EXIT_BAD_INPUT;
    }

    Provisioner provisioner(session.link(), session.onlyInterface());
    PhaseTimes times;
    const QVector<EntryResult> results = provisioner.run(plan.entries(), times);
    const ResultReport report(plan.entries(), results, QString());
    if (json)
        console.out() << Console::json(QJsonDocument(report.json().first().toObject()),
                                       QJsonDocument::Indented);
    else
        report.writeTable(console.out(), false);
    console.out().flush();
    report.reportProblems(console);
    return report.allSucceeded() ? EXIT_DONE : EXIT_CARD_FAILED;
}
