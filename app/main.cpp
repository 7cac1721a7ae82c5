#include "mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    auto window = std::make_unique<MainWindow>();
    window->show();
    const int status = app.exec();
    window.reset();
    return status;
}
