// screenshot: saves the whole X screen as a PNG file. The demo uses it to show the
// program running under a virtual X server.
//
//   screenshot OUTPUT.png

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() != 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        err << "usage: screenshot OUTPUT.png\n";
        return 2;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        err << "screenshot: no screen\n";
        return 1;
    }
    const QPixmap shot = screen->grabWindow(0);
    if (shot.isNull() || !shot.save(args.at(1), "PNG")) {
        err << "screenshot: cannot save " << args.at(1) << '\n';
        return 1;
    }
    return 0;
}
