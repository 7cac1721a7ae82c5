#include "mainwindow.h"
#include "screenscaling.h"
#include "uilanguage.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QFont>

int main(int argc, char *argv[]) {
    ScreenScaling::enable(); // before the application object
    QApplication app(argc, argv);
    // The forms are laid out for an 8-point sans-serif font with Arial's metrics;
    // Liberation Sans has them, so every label fits its place.
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    const UiLanguage::Installed language = UiLanguage::install(UiLanguage::Program::Window);
    // The one link of the program, handed to the window (and by it to the others); it
    // outlives them, and its helper ends with it.
    CardLink link;
    // A small, quick segment may ask for shorter searches; any other value is ignored.
    const QString askedWindow = qEnvironmentVariable(CardLink::SEARCH_WINDOW_VARIABLE);
    if (const std::optional<std::chrono::milliseconds> window =
            CardLink::askedSearchWindow(askedWindow))
        link.setSearchWindow(*window);
    else if (!askedWindow.isEmpty())
        qWarning().noquote() << QCoreApplication::translate(
                                    "main",
                                    "idevuva: a variável %1 foi ignorada: deve ser um "
                                    "número inteiro de milissegundos de %2 a %3, não \"%4\"")
                                    .arg(QLatin1String(CardLink::SEARCH_WINDOW_VARIABLE),
                                         QString::number(CardLink::SHORTEST_ASKED_WINDOW.count()),
                                         QString::number(CardLink::LONGEST_ASKED_WINDOW.count()),
                                         askedWindow);
    MainWindow window(link);
    window.show();
    // idevuva --plan FILE: the site plan FILE is open from the start (as by
    // Planejamento > Abrir planejamento...). Other arguments are left alone.
    QCommandLineParser arguments;
    const QCommandLineOption planOption(QStringLiteral("plan"), QString(), QStringLiteral("FILE"));
    arguments.addOption(planOption);
    // --filter TEXT: the list's filter; --sort serial|mac|ip: the column it is sorted by.
    const QCommandLineOption filterOption(QStringLiteral("filter"), QString(),
                                          QStringLiteral("TEXT"));
    const QCommandLineOption sortOption(QStringLiteral("sort"), QString(),
                                        QStringLiteral("COLUMN"));
    arguments.addOption(filterOption);
    arguments.addOption(sortOption);
    arguments.parse(QCoreApplication::arguments()); // a fault elsewhere leaves these as read
    if (arguments.isSet(planOption))
        window.openPlanFile(arguments.value(planOption));
    if (arguments.isSet(filterOption))
        window.setListFilter(arguments.value(filterOption));
    const int column =
        QStringList{QStringLiteral("serial"), QStringLiteral("mac"), QStringLiteral("ip")}.indexOf(
            arguments.value(sortOption));
    if (column >= 0)
        window.sortList(column);
    return app.exec();
}
