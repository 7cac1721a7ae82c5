// idevuva-cli: finds and configures the cards from the command line, alone or many at
// once from a spreadsheet. It uses the same link and capture helper as the window.

#include "cardlink.h"
#include "commandregistry.h"
#include "console.h"
#include "exitstatus.h"
#include "uilanguage.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

int main(int argc, char *argv[]) {
    // The report lays out its PDF with Qt's fonts, which need a GUI application: one
    // without a screen (offscreen) unless a platform is asked for.
    const bool report = argc > 1 && std::strcmp(argv[1], "report") == 0;
    if (report && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The PDF writer walks hashes (fonts, glyphs): one order, so that the same record
    // gives the same bytes.
    if (report) {
        qSetGlobalQHashSeed(0);
        // The screenless platform's own notes (no runtime folder) are not the report's.
        QLoggingCategory::setFilterRules(QStringLiteral("default.warning=false"));
    }
    const std::unique_ptr<QCoreApplication> application =
        report ? std::make_unique<QGuiApplication>(argc, argv)
               : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication &app = *application;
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
    // A small, quick segment may ask for shorter searches than the link's own window. An
    // empty variable is no request; anything else must be a window the link takes.
    const QString askedWindow = qEnvironmentVariable(CardLink::SEARCH_WINDOW_VARIABLE);
    const std::optional<std::chrono::milliseconds> window =
        CardLink::askedSearchWindow(askedWindow);
    if (!askedWindow.isEmpty() && !window) {
        console.problem(
            QCoreApplication::translate(
                "main", "%1 must be a whole number of milliseconds from %2 to %3, not \"%4\"")
                .arg(QLatin1String(CardLink::SEARCH_WINDOW_VARIABLE),
                     QString::number(CardLink::SHORTEST_ASKED_WINDOW.count()),
                     QString::number(CardLink::LONGEST_ASKED_WINDOW.count()), askedWindow));
        return EXIT_BAD_INPUT;
    }
    // The one link of the program, handed to the command; its helper ends with it.
    CardLink link;
    if (window)
        link.setSearchWindow(*window);
    return command->run(arguments, console, link);
}
