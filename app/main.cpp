#include "mainwindow.h"

#include <QApplication>
#include <QFont>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The forms are laid out for an 8-point sans-serif font with Arial's metrics;
    // Liberation Sans has them, so every label fits its place.
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    auto window = std::make_unique<MainWindow>();
    window->show();
    const int status = app.exec();
    window.reset();
    return status;
}
