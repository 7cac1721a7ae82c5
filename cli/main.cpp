// idevuva-cli: finds and configures the cards from the command line, alone or many at
// once from a spreadsheet. It uses the same link and capture helper as the window.

#include "cardlink.h"
#include "commandregistry.h"
#include "console.h"
#include "exitstatus.h"
#include "uilanguage.h"

#include <QCoreApplication>
#include <QLoggingCategory>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("idevuva-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.5"));
    // The link's diagnostics are for the window's debug stream, not for this output.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // English as written; Portuguese for a Portuguese locale.
    const UiLanguage::Installed language = UiLanguage::install(UiLanguage::Program::CommandLine);

    Console console;
    const CommandRegistry registry;
    const QStringList arguments = app.arguments().mid(1);
    const QString name = arguments.value(0);
    if (name.isEmpty()) {
        console.problem(
            QCoreApplication::translate("main", "No command given (see idevuva-cli --help)"));
        return EXIT_BAD_INPUT;
    }
    if (name == QLatin1String("--help") || name == QLatin1String("-h") ||
        name == QLatin1String("help")) {
        console.out() << registry.usageText();
        return EXIT_DONE;
    }
    if (name == QLatin1String("--version")) {
        console.out() << "idevuva-cli " << QCoreApplication::applicationVersion() << '\n';
        return EXIT_DONE;
    }
    const Command *command = registry.find(name);
    if (command == nullptr) {
        console.problem(
            QCoreApplication::translate("main", "Unknown command \"%1\" (see idevuva-cli --help)")
                .arg(name));
        return EXIT_BAD_INPUT;
    }
    // The one link of the program, handed to the command; its helper ends with it.
    CardLink link;
    return command->run(arguments, console, link);
}
