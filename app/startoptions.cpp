/*
 * Turns the program's arguments and the search window variable's text into StartOptions, which are
 * then applied in two separate calls: one to the link before the window exists, one to the window
 * once it is shown.
 */
#include "startoptions.h"

#include "cardlink.h"
#include "mainwindow.h"

#include <QCommandLineParser>
#include <QCoreApplication>

StartOptions StartOptions::read(const QStringList &arguments, const QString &searchWindow) {
    StartOptions options;
    options.searchWindow = CardLink::askedSearchWindow(searchWindow);
    // The warning is given only for text that was set but refused; an unset variable leaves both
    // the window and the warning empty.
    if (!options.searchWindow && !searchWindow.isEmpty())
        options.warning =
            QCoreApplication::translate("main",
                                        "idevuva: a variável %1 foi ignorada: deve ser um "
                                        "número inteiro de milissegundos de %2 a %3, não \"%4\"")
                .arg(QLatin1String(CardLink::SEARCH_WINDOW_VARIABLE),
                     QString::number(CardLink::SHORTEST_ASKED_WINDOW.count()),
                     QString::number(CardLink::LONGEST_ASKED_WINDOW.count()), searchWindow);
    QCommandLineParser parser;
    const QCommandLineOption plan(QStringLiteral("plan"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption filter(QStringLiteral("filter"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption sort(QStringLiteral("sort"), QString(), QStringLiteral("COLUMN"));
    parser.addOptions({plan, filter, sort});
    // parse() rather than process(): unknown options or a missing value do not end the program,
    // and whatever was read still counts.
    parser.parse(arguments); // a fault elsewhere leaves these as read
    if (parser.isSet(plan))
        options.planFile = parser.value(plan);
    if (parser.isSet(filter))
        options.filter = parser.value(filter);
    // indexOf gives the column's number, so "--sort mac" gives 1 and "--sort ip" gives 2; an unset
    // or unknown name gives -1, which applyTo skips.
    options.sortColumn =
        QStringList{QStringLiteral("serial"), QStringLiteral("mac"), QStringLiteral("ip")}.indexOf(
            parser.value(sort));
    return options;
}

void StartOptions::applyTo(CardLink &link) const {
    if (searchWindow)
        link.setSearchWindow(*searchWindow);
}

void StartOptions::applyTo(MainWindow &window) const {
    if (planFile)
        window.openPlanFile(*planFile);
    if (filter)
        window.setListFilter(*filter);
    if (sortColumn >= 0)
        window.sortList(sortColumn);
}
