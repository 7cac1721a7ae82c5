#include "upslink.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    upslink::instance();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("VARNEL ZORED Idevuva 01.05b"));
    window.show();
    const int status = app.exec();
    upslink::release();
    return status;
}
