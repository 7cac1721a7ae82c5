/*
 * Carries out reboot and factory-reset on a single card, with the Kind given to the constructor
 * choosing the command name, usage, help texts and whether --yes exists. execute first rejects bad
 * login options and an unconfirmable reset, then reads the login password. It searches through a
 * LinkSession for the one card named by the positional argument and hands it to send. send skips
 * cards with conflicting replies or a login that does not fit, asks for confirmation of a reset
 * when --yes was not given, sends the command and reports the outcome. Both methods return an exit
 * status.
 */
#include "maintenancecommand.h"

#include "cardselector.h"
#include "exitstatus.h"
#include "failuretext.h"
#include "linksession.h"
#include "passwordsource.h"

MaintenanceCommand::MaintenanceCommand(Kind kind)
    : Command(kind == FactoryReset ? QStringLiteral("factory-reset") : QStringLiteral("reboot"),
              kind == FactoryReset
                  ? QStringLiteral("factory-reset CARD [--yes] [--login USER "
                                   "[--login-password-file FILE]] [--interface IF]")
                  : QStringLiteral("reboot CARD [--login USER [--login-password-file FILE]] "
                                   "[--interface IF]"),
              kind == FactoryReset ? tr("return a card to its factory settings")
                                   : tr("restart a card"),
              kind == FactoryReset
                  ? tr("Returns one card to its factory settings. Asks first on a terminal; "
                       "elsewhere\nit needs --yes. CARD is a MAC address or a serial number.")
                  : tr("Restarts one card. CARD is a MAC address or a serial number."),
              1, 1),
      m_kind(kind), m_yes(QStringLiteral("yes"), tr("Do not ask for confirmation.")),
      m_login(loginOption()), m_loginPasswordFile(loginPasswordFileOption()),
      m_interface(interfaceOption()) {
    // Only a factory reset offers --yes; for a reboot m_yes is never added and never consulted,
    // since execute tests it only when m_kind is FactoryReset.
    if (kind == FactoryReset)
        addOption(m_yes);
    for (const auto &option : {m_login, m_loginPasswordFile, m_interface})
        addOption(option);
}

int MaintenanceCommand::execute(const CommandOptions &options, Console &console,
                                CardLink &link) const {
    // Usage faults are reported before anything else, so no password is read and no card is
    // searched for when the options themselves are wrong.
    if (const std::optional<QString> problem = loginUsageProblem(options)) {
        console.problem(*problem);
        return EXIT_BAD_INPUT;
    }
    // For a reboot confirmed stays false, which does no harm because send only asks for
    // confirmation when resetting.
    const bool confirmed = m_kind == FactoryReset && options.isSet(m_yes);
    // Without --yes and with standard input not a terminal there is no way to ask, so the run
    // stops with bad input before any password is read or any card is searched.
    if (m_kind == FactoryReset && !confirmed && !console.inIsTerminal()) {
        console.problem(
            tr("factory-reset asks for confirmation: give --yes when not on a terminal"));
        return EXIT_BAD_INPUT;
    }
    Login login;
    PasswordSource passwords;
    // A login that cannot be read is bad input and ends the run before the network is touched.
    if (const std::optional<QString> problem = readLogin(options, passwords, login)) {
        console.problem(*problem);
        return EXIT_BAD_INPUT;
    }

    LinkSession session(console, link, options.value(m_interface));
    // status starts as EXIT_DONE and searchOne may overwrite it; when no single card comes back,
    // that status is returned as it stands.
    int status = EXIT_DONE;
    const std::optional<LinkSession::NamedCard> found =
        session.searchOne(CardSelector::fromText(options.positional().first()), status);
    if (!found)
        return status;
    return send(session, console, found->card, login, confirmed);
}

int MaintenanceCommand::send(LinkSession &session, Console &console, const FoundCard &card,
                             const Login &login, bool confirmed) const {
    const bool reset = m_kind == FactoryReset;
    const QString name =
        tr("card %1 (serial \"%2\")").arg(card.record->macText(), card.record->serialNumber());
    // The same at the start of a line.
    const QString lineStart = Console::sentence(name);
    // A card whose replies conflict, or whose login does not fit the given user and password, is
    // skipped with EXIT_CARD_FAILED and nothing is sent to it.
    if (card.hasConflictingReplies()) {
        console.problem(tr("%1: skipped: %2").arg(lineStart, FailureText::conflictingReplies()));
        return EXIT_CARD_FAILED;
    }
    if (const std::optional<QString> problem =
            CardSelector::loginProblem(*card.record, login.user, login.password)) {
        console.problem(tr("%1: skipped: %2").arg(lineStart, *problem));
        return EXIT_CARD_FAILED;
    }
    // The question comes only after the checks above, so the user is never asked about a card that
    // would be skipped anyway; a declined question counts as bad input, not as a card failure.
    if (reset && !confirmed &&
        !console.confirm(tr("Reset %1 to its factory settings?").arg(Console::printable(name)))) {
        console.problem(tr("%1: factory reset not confirmed; nothing sent").arg(lineStart));
        return EXIT_BAD_INPUT;
    }

    // A result that is not done is reported with its reason as a card failure; success goes to
    // standard output and is flushed at once.
    const CommandResult result = session.command(card, reset ? CMD_FACTORY_RESET : CMD_REBOOT);
    if (!result.done) {
        console.problem(QStringLiteral("%1: %2").arg(lineStart, FailureText::reason(result.error)));
        return EXIT_CARD_FAILED;
    }
    console.out() << Console::printable(lineStart) << ": "
                  << (reset ? tr("factory reset done") : tr("reboot done")) << '\n';
    console.out().flush();
    return EXIT_DONE;
}
