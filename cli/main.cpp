// idevuva-cli: finds and configures the cards from the command line, alone or many at
// once from a spreadsheet. It uses the same link and capture helper as the window.

#include "applycommand.h"
#include "cardlink.h"
#include "checkcommand.h"
#include "console.h"
#include "exitstatus.h"
#include "firmwarecommand.h"
#include "listcommand.h"
#include "maintenancecommand.h"
#include "setcommand.h"
#include "uilanguage.h"
#include "watchcommand.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <functional>
#include <map>

namespace {

const char *const USAGE = QT_TRANSLATE_NOOP(
    "main", "Usage: idevuva-cli COMMAND [options]\n"
            "Finds and configures the network cards of UPS units on the local Ethernet segment.\n"
            "\n"
            "Commands:\n"
            "  list [--json|--csv] [--interface IF] [--wait SECONDS]\n"
            "                         the cards that answer a search\n"
            "  set CARD (--ip A --mask M --gateway G | --dhcp) [--user USER]\n"
            "                         one card's network and access settings\n"
            "  apply FILE [--dry-run] many cards from a spreadsheet (CSV)\n"
            "  check PLAN [--json]    the cards compared with a site plan (CSV)\n"
            "  reboot CARD            restart a card\n"
            "  factory-reset CARD [--yes]\n"
            "                         return a card to its factory settings\n"
            "  firmware ADDRESS FILE  send a firmware image to the card at ADDRESS\n"
            "  watch [--interval SECONDS] [--interface IF]\n"
            "                         search again and again; the changes as JSON lines\n"
            "\n"
            "CARD is a MAC address or a serial number. A protected card needs\n"
            "--login USER. Passwords are never given in the command line: they are typed\n"
            "on the terminal (without echo), or read from the first line of a file with\n"
            "--password-file FILE and --login-password-file FILE (- reads standard input,\n"
            "the login's password first). Each command has --help; see also idevuva-cli(1).\n"
            "\n"
            "Exit status: 0 everything succeeded, 1 a card failed, was refused, did not\n"
            "answer or was skipped, 2 bad usage or bad input (nothing was sent).\n");

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("idevuva-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.5"));
    // The link's diagnostics are for the window's debug stream, not for this output.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // English as written; Portuguese for a Portuguese locale.
    const UiLanguage::Installed language = UiLanguage::install(UiLanguage::Program::CommandLine);

    Console console;
    const QStringList arguments = app.arguments().mid(1);
    const QString command = arguments.value(0);
    if (command.isEmpty()) {
        console.problem(
            QCoreApplication::translate("main", "no command given (see idevuva-cli --help)"));
        return EXIT_BAD_INPUT;
    }
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        console.out() << QCoreApplication::translate("main", USAGE);
        return EXIT_DONE;
    }
    if (command == QLatin1String("--version")) {
        console.out() << "idevuva-cli " << QCoreApplication::applicationVersion() << '\n';
        return EXIT_DONE;
    }
    const std::map<QString, std::function<int(const QStringList &, Console &, CardLink &)>>
        commands = {
            {QStringLiteral("list"), ListCommand::run},
            {QStringLiteral("set"), SetCommand::run},
            {QStringLiteral("apply"), ApplyCommand::run},
            {QStringLiteral("check"), CheckCommand::run},
            {QStringLiteral("reboot"), MaintenanceCommand::reboot},
            {QStringLiteral("factory-reset"), MaintenanceCommand::factoryReset},
            {QStringLiteral("firmware"), FirmwareCommand::run},
            {QStringLiteral("watch"), WatchCommand::run},
        };
    const auto found = commands.find(command);
    if (found == commands.end()) {
        console.problem(
            QCoreApplication::translate("main", "unknown command \"%1\" (see idevuva-cli --help)")
                .arg(command));
        return EXIT_BAD_INPUT;
    }
    // The one link of the program, handed to the command; its helper ends with it.
    CardLink link;
    return found->second(arguments, console, link);
}
