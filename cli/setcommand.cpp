#include "setcommand.h"

#include "cardselector.h"
#include "commandoptions.h"
#include "exitstatus.h"
#include "linksession.h"
#include "passwordsource.h"
#include "provisioner.h"
#include "resultreport.h"
#include "settingsrules.h"
#include "settingswords.h"

#include <QJsonDocument>
#include <QJsonObject>

SetCommand::SetCommand()
    : Command(QStringLiteral("set"),
              QStringLiteral("set CARD (--dhcp | --ip A --mask M --gateway G) [--user USER "
                             "[--password-file FILE] | --no-protection] [--login USER "
                             "[--login-password-file FILE]] [--interface IF] [--json]"),
              tr("one card's network and access settings"),
              tr("Writes one card's network and access settings and checks that the card took "
                 "them.\nCARD is a MAC address or a serial number. Settings left out keep the "
                 "card's values."),
              1, 1),
      m_ip(QStringLiteral("ip"), tr("Static address."), QStringLiteral("A")),
      m_mask(QStringLiteral("mask"), tr("Network mask."), QStringLiteral("M")),
      m_gateway(QStringLiteral("gateway"), tr("Default gateway."), QStringLiteral("G")),
      m_dhcp(QStringLiteral("dhcp"), tr("Take the address from DHCP.")),
      m_user(QStringLiteral("user"),
             tr("Protect the card's web access: user (the password is typed, or read with "
                "--password-file)."),
             QStringLiteral("USER")),
      m_passwordFile(QStringLiteral("password-file"),
                     tr("The new password: the first line of FILE (- reads standard input)."),
                     QStringLiteral("FILE")),
      // Refused with the way to give it instead: a password in the arguments is public.
      m_password(QStringLiteral("password"), QString(), QStringLiteral("P")),
      m_open(QStringLiteral("no-protection"),
             tr("Remove the protection of the card's web access.")),
      m_login(loginOption()), m_loginPasswordFile(loginPasswordFileOption()),
      m_interface(interfaceOption()), m_json(jsonOption(tr("The outcome as JSON."))) {
    QCommandLineOption hidden = m_password;
    hidden.setFlags(QCommandLineOption::HiddenFromHelp);
    // Each pair of choices as everywhere in the program: the one that turns a setting
    // on (DHCP, protection) before the one that turns it off.
    for (const auto &option : {m_dhcp, m_ip, m_mask, m_gateway, m_user, m_passwordFile, hidden,
                               m_open, m_login, m_loginPasswordFile, m_interface, m_json})
        addOption(option);
}

int SetCommand::execute(const CommandOptions &options, Console &console, CardLink &link) const {
    CardRequest request;
    if (const std::optional<QString> problem = readChange(options, request)) {
        console.problem(*problem);
        return EXIT_BAD_INPUT;
    }
    if (const std::optional<QString> problem = readPasswords(options, request)) {
        console.problem(*problem);
        return EXIT_BAD_INPUT;
    }
    LinkSession session(console, link, options.value(m_interface));
    return send(session, console, CardSelector::fromText(options.positional().first()), request,
                options.isSet(m_json));
}

std::optional<QString> SetCommand::readChange(const CommandOptions &options,
                                              CardRequest &request) const {
    if (options.isSet(m_password))
        return PasswordSource::passwordOptionRefused(QStringLiteral("--password-file"));
    if (const std::optional<QString> problem = loginUsageProblem(options))
        return problem;
    if (options.isSet(m_passwordFile) && !options.isSet(m_user))
        return tr("--%1 needs --%2").arg(m_passwordFile.names().first(), m_user.names().first());
    const bool addressGiven =
        options.isSet(m_ip) || options.isSet(m_mask) || options.isSet(m_gateway);
    const bool accessGiven = options.isSet(m_user);
    if (options.isSet(m_dhcp) && addressGiven)
        return SettingsWords::dhcpWithAddress();
    if (options.isSet(m_open) && accessGiven)
        return SettingsWords::openWithUser();
    if (!options.isSet(m_dhcp) && !addressGiven && !accessGiven && !options.isSet(m_open))
        return tr("Nothing to set: give --dhcp, --ip/--mask/--gateway, --user or --no-protection");
    // Addresses are checked before anything is searched or sent.
    for (const auto &option : {m_ip, m_mask, m_gateway}) {
        if (options.isSet(option) && !SettingsRules::isAddress(options.value(option))) {
            return SettingsWords::notAnAddress(QStringLiteral("--") + option.names().first(),
                                               options.value(option));
        }
    }

    // An option left out keeps the card's value.
    const auto given = [&options](const QCommandLineOption &option) {
        return options.isSet(option) ? std::optional<QString>(options.value(option)) : std::nullopt;
    };
    if (options.isSet(m_dhcp))
        request.change.dhcp = true;
    request.change.ip = given(m_ip);
    request.change.mask = given(m_mask);
    request.change.gateway = given(m_gateway);
    if (options.isSet(m_open))
        request.change.protection = false;
    if (accessGiven) {
        request.change.protection = true;
        request.change.user = options.value(m_user);
    }
    return std::nullopt;
}

std::optional<QString> SetCommand::readPasswords(const CommandOptions &options,
                                                 CardRequest &request) const {
    const auto file = [&options](const QCommandLineOption &option) {
        return options.isSet(option) ? std::optional(options.value(option)) : std::nullopt;
    };
    // The login's first (the first line of standard input when both read it), then the
    // new one.
    PasswordSource passwords;
    Login login;
    if (const std::optional<QString> problem = readLogin(options, passwords, login))
        return problem;
    request.loginUser = login.user;
    request.loginPassword = login.password;
    if (options.isSet(m_user)) {
        const Secret secret =
            passwords.read(QStringLiteral("--password-file"), file(m_passwordFile),
                           tr("New password for user %1: ").arg(options.value(m_user)), true);
        if (!secret.ok())
            return secret.problem;
        request.change.password = secret.password;
    }
    return std::nullopt;
}

int SetCommand::send(LinkSession &session, Console &console, const CardSelector &selector,
                     CardRequest request, bool json) {
    int status = EXIT_DONE;
    const std::optional<LinkSession::NamedCard> found = session.searchOne(selector, status);
    if (!found)
        return status;
    request.mac = found->card.record->macText();
    const SettingsSite site{found->cards, HostNetworks::fromSystem()};
    // The settings asked for, laid over the card's, refused in the words of this
    // command's options (the plan below words its refusals for a spreadsheet's rows). A
    // card with conflicting replies has no one record to judge them against: the plan
    // holds it, and its result says why.
    const SettingsRules::Outcome checked = SettingsRules::check(found->card, request.change, site);
    if (checked.problem && !found->card.hasConflictingReplies()) {
        console.problem(
            SettingsWords::refusal(*checked.problem, *found->card.record, request.change));
        return EXIT_BAD_INPUT;
    }
    const ProvisioningPlan plan = ProvisioningPlan::build({request}, {found->card}, site);
    if (!plan.isValid()) {
        for (const SheetError &fault : plan.errors())
            console.problem(Console::sentence(fault.message));
        return EXIT_BAD_INPUT;
    }

    Provisioner provisioner(session.link(), session.onlyInterface());
    PhaseTimes times;
    const QVector<EntryResult> results = provisioner.run(plan.entries(), times);
    const ResultReport report(plan.entries(), results, QString());
    // JSON always carries the outcome; the table only a success, as a failure is said
    // once, on standard error.
    if (json)
        console.out() << Console::json(QJsonDocument(report.json().first().toObject()),
                                       QJsonDocument::Indented);
    else if (report.allSucceeded())
        report.writeTable(console.out(), false);
    console.out().flush();
    // The one card's failure, as a sentence of its own (a sheet's lines begin with
    // their file and line instead).
    const EntryResult &result = results.first();
    if (result.succeeded())
        return EXIT_DONE;
    const CardRecord &card = plan.entries().first().before;
    QString problem =
        tr("Card %1 (serial \"%2\"): %3")
            .arg(card.macText(), card.serialNumber(), EntryResult::name(result.outcome));
    if (!result.detail.isEmpty())
        problem += QStringLiteral(": ") + result.detail;
    console.problem(problem);
    return EXIT_CARD_FAILED;
}
