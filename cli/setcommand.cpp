#include "setcommand.h"

#include "cardselector.h"
#include "commandoptions.h"
#include "exitstatus.h"
#include "linksession.h"
#include "provisioner.h"
#include "resultreport.h"
#include "settingsrules.h"

#include <QJsonDocument>
#include <QJsonObject>

int SetCommand::run(const QStringList &arguments, Console &console, CardLink &link) {
    CommandOptions options(
        QStringLiteral("set CARD (--ip A --mask M --gateway G | --dhcp) [--user U --password P | "
                       "--no-protection] "
                       "[--login USER:PASSWORD] [--interface IF] [--json]"),
        tr("Writes one card's network and access settings and checks that the card took them.\n"
           "CARD is a MAC address or a serial number. Settings left out keep the card's values."));
    const QCommandLineOption ip(QStringLiteral("ip"), tr("Static address."), QStringLiteral("A"));
    const QCommandLineOption mask(QStringLiteral("mask"), tr("Network mask."), QStringLiteral("M"));
    const QCommandLineOption gateway(QStringLiteral("gateway"), tr("Default gateway."),
                                     QStringLiteral("G"));
    const QCommandLineOption dhcp(QStringLiteral("dhcp"), tr("Take the address from DHCP."));
    const QCommandLineOption user(QStringLiteral("user"),
                                  tr("Protect the card's web access: user."), QStringLiteral("U"));
    const QCommandLineOption password(QStringLiteral("password"),
                                      tr("Protect the card's web access: password."),
                                      QStringLiteral("P"));
    const QCommandLineOption open(QStringLiteral("no-protection"),
                                  tr("Remove the protection of the card's web access."));
    const QCommandLineOption login(QStringLiteral("login"),
                                   tr("The user and password a protected card reports."),
                                   QStringLiteral("USER:PASSWORD"));
    const QCommandLineOption interface(QStringLiteral("interface"),
                                       tr("Search only this interface."), QStringLiteral("IF"));
    const QCommandLineOption json(QStringLiteral("json"), tr("The outcome as JSON."));
    for (const auto &option :
         {ip, mask, gateway, dhcp, user, password, open, login, interface, json})
        options.add(option);
    if (const auto status = options.parse(arguments, console, 1, 1))
        return *status;

    CardRequest request;
    const CardSelector selector = CardSelector::fromText(options.positional().first());
    const bool addressGiven = options.isSet(ip) || options.isSet(mask) || options.isSet(gateway);
    const bool accessGiven = options.isSet(user) || options.isSet(password);
    if (options.isSet(dhcp) && addressGiven) {
        console.problem(tr("--dhcp cannot be combined with --ip, --mask or --gateway"));
        return EXIT_BAD_INPUT;
    }
    if (options.isSet(open) && accessGiven) {
        console.problem(tr("--no-protection cannot be combined with --user or --password"));
        return EXIT_BAD_INPUT;
    }
    if (!options.isSet(dhcp) && !addressGiven && !accessGiven && !options.isSet(open)) {
        console.problem(
            tr("nothing to set: give --ip/--mask/--gateway, --dhcp, --user/--password or "
               "--no-protection"));
        return EXIT_BAD_INPUT;
    }
    if (options.isSet(dhcp))
        request.change.dhcp = true;
    // An option left out keeps the card's value.
    const auto given = [&options](const QCommandLineOption &option) {
        return options.isSet(option) ? std::optional<QString>(options.value(option))
                                     : std::nullopt;
    };
    request.change.ip = given(ip);
    request.change.mask = given(mask);
    request.change.gateway = given(gateway);
    if (options.isSet(open))
        request.change.protection = false;
    if (accessGiven) {
        request.change.protection = true;
        request.change.user = given(user);
        request.change.password = given(password);
    }
    if (options.isSet(login)) {
        QString loginUser;
        QString loginPassword;
        if (!CardSelector::splitLogin(options.value(login), loginUser, loginPassword)) {
            console.problem(tr("--login needs USER:PASSWORD"));
            return EXIT_BAD_INPUT;
        }
        request.loginUser = loginUser;
        request.loginPassword = loginPassword;
    }
    // Addresses are checked before anything is searched or sent.
    for (const auto &option : {ip, mask, gateway}) {
        if (options.isSet(option) && !SettingsRules::isAddress(options.value(option))) {
            const SettingsProblem problem{SettingsProblem::NotAnAddress,
                                          QStringLiteral("--") + option.names().first(),
                                          options.value(option)};
            console.problem(problem.textWithField());
            return EXIT_BAD_INPUT;
        }
    }

    LinkSession session(console, link, options.value(interface));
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
