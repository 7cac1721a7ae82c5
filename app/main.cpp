#include "mainwindow.h"
#include "screenscaling.h"
#include "startoptions.h"
#include "uilanguage.h"

#include <QApplication>
#include <QDebug>
#include <QFont>

int main(int argc, char *argv[]) {
    ScreenScaling::enable(); // before the application object
    QApplication app(argc, argv);
    // The forms are laid out for an 8-point sans-serif font with Arial's metrics;
    // Liberation Sans has them, so every label fits its place.
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    const UiLanguage::Installed language = UiLanguage::install(UiLanguage::Program::Window);
    const StartOptions options = StartOptions::read(
        QCoreApplication::arguments(), qEnvironmentVariable(CardLink::SEARCH_WINDOW_VARIABLE));
    if (!options.warning.isEmpty())
        qWarning().noquote() << options.warning;
    // The one link of the program, handed to the window (and by it to the others); it
    // outlives them, and its helper ends with it.
    CardLink link;
    options.applyTo(link);
    MainWindow window(link);
    window.show();
    options.applyTo(window);
    return app.exec();
}
