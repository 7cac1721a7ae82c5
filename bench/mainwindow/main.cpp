// bench_mainwindow: start-up and large-site figures of the main window.
//
//   bench_mainwindow startup        the program's main window: time from process start
//                                   to the window shown, resident memory once idle
//   bench_mainwindow floor          the same for an empty 640 x 510 QMainWindow
//   bench_mainwindow bigsite        one search on the segment: time from the end of the
//                                   scan to the filled table, resident memory after
//
// Prints one line of key=value figures. Run inside a simulated segment
// (bench/mainwindow_bench.sh does).

#include "mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Milliseconds since this process started, from the kernel's start time.
double msSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble(); // field 22 of the whole line
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

qint64 g_scanEnded = -1;
QElapsedTimer g_clock;

void watchDiagnostics(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // The search writes this line once the scans are over, before the table is filled.
    if (message.startsWith(QLatin1String("using interface")))
        g_scanEnded = g_clock.nsecsElapsed();
}

} // namespace

int main(int argc, char *argv[])
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    QApplication app(argc, argv);

    if (mode == "floor" || mode == "startup") {
        std::unique_ptr<QMainWindow> window;
        if (mode == "floor") {
            window = std::make_unique<QMainWindow>();
            window->setFixedSize(640, 510);
        } else {
            window = std::make_unique<MainWindow>();
        }
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return 1;
        const double shownMs = msSinceProcessStart();
        // Idle: past the first search (one second after start, then a 2 to 3 s scan).
        QTest::qWait(4500);
        std::printf("shown_ms=%.1f rss_kib=%ld\n", shownMs, residentKiB());
        return 0;
    }
    if (mode == "bigsite") {
        qInstallMessageHandler(watchDiagnostics);
        g_clock.start();
        MainWindow window;
        window.show();
        QSignalSpy searched(&window, &MainWindow::searchFinished);
        if (!searched.wait(15000))
            return 1;
        const qint64 filled = g_clock.nsecsElapsed();
        auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        std::printf("cards=%d fill_ms=%.1f rss_kib=%ld row0_selected=%d\n", table->rowCount(),
                    double(filled - g_scanEnded) / 1e6, residentKiB(),
                    table->rowCount() > 0 && table->item(0, 0)->isSelected() ? 1 : 0);
        return 0;
    }
    std::fprintf(stderr, "usage: bench_mainwindow startup|floor|bigsite\n");
    return 2;
}
