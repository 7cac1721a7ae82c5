// What the program's command line and environment ask of the window at start: read
// from the arguments and the environment, given to a real window, and the real program
// started with them (under a virtual X server, its window's title read back).

#include "mainwindow.h"
#include "quicklink.h"
#include "simulatedcards.h"
#include "startoptions.h"
#include "uilanguage.h"

#include <QtTest>

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

class tst_startoptions : public QObject {
    Q_OBJECT

private:
    // The installed window texts, held by the test object for the whole run so every test below
    // compares texts in one language.
    UiLanguage::Installed language;

private slots:
    void initTestCase();
    void read_data();
    void read();
    void givenToTheWindow();
    void searchesEvery30Seconds_data();
    void searchesEvery30Seconds();
    void theRealProgram_data();
    void theRealProgram();
};

void tst_startoptions::initTestCase() {
    // Turns off debug output from every logging category, so a test log shows only what the tests
    // themselves report.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // Uses the C locale, so the compared texts (titles, filter text) do not depend on the machine
    // running the tests.
    language = UiLanguage::install(UiLanguage::Program::Window, QLocale::c());
    // Stops the whole test case at the start when no segment is available, with the script to run
    // through named in the message, instead of letting every test fail on its own.
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
}

void tst_startoptions::read_data() {
    QTest::addColumn<QStringList>("arguments");
    // The second argument to StartOptions::read, standing for the environment variable's value;
    // empty means nothing was asked.
    QTest::addColumn<QString>("searchWindow"); // the variable's text
    QTest::addColumn<QString>("plan");         // "-": none
    QTest::addColumn<QString>("filter");       // "-": none
    QTest::addColumn<int>("sortColumn");
    // A window that was not read comes back as 0 through value_or, so 0 marks both an absent and a
    // refused value.
    QTest::addColumn<int>("windowMs"); // 0: the link's own
    QTest::addColumn<bool>("warned");

    QTest::newRow("nothing") << QStringList{} << ""
                             << "-"
                             << "-" << -1 << 0 << false;
    QTest::newRow("a plan") << QStringList{"--plan", "/tmp/x.csv"} << ""
                            << "/tmp/x.csv"
                            << "-" << -1 << 0 << false;
    // The sort names map to columns: "ip" gives 2 here, "mac" gives 1 in the next row, and -1
    // means no sorting.
    QTest::newRow("a filter, sorted by IP") << QStringList{"--filter", "SN-", "--sort", "ip"} << ""
                                            << "-"
                                            << "SN-" << 2 << 0 << false;
    QTest::newRow("sorted by MAC") << QStringList{"--sort=mac"} << ""
                                   << "-"
                                   << "-" << 1 << 0 << false;
    // "IP" in capitals is not a known column name, so sortColumn stays -1; no warning is expected,
    // since a warning here only concerns the search window.
    QTest::newRow("an unknown column") << QStringList{"--sort", "IP"} << ""
                                       << "-"
                                       << "-" << -1 << 0 << false;
    // The toolkit's own "-platform offscreen" pair is passed over, and the "--filter x" after it
    // is still read.
    QTest::newRow("the toolkit's arguments left alone")
        << QStringList{"-platform", "offscreen", "--filter", "x"} << ""
        << "-"
        << "x" << -1 << 0 << false;
    QTest::newRow("a short window") << QStringList{} << "700"
                                    << "-"
                                    << "-" << -1 << 700 << false;
    // 250 is accepted while 249, in the rows below, is refused, so 250 is the lowest window taken.
    QTest::newRow("the shortest window") << QStringList{} << "250"
                                         << "-"
                                         << "-" << -1 << 250 << false;
    // Each refused text becomes its own row, named for instance window "249": too low, too high,
    // not a number, a unit, a leading space, a sign or an exponent; all expect no window and a
    // warning.
    for (const char *refused : {"249", "10001", "abc", "700ms", " 700", "-700", "7e2"})
        QTest::newRow(qPrintable(QStringLiteral("window \"%1\"").arg(QLatin1String(refused))))
            << QStringList{} << QString::fromLatin1(refused) << "-"
            << "-" << -1 << 0 << true;
}

void tst_startoptions::read() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, searchWindow);
    QFETCH(QString, plan);
    QFETCH(QString, filter);
    QFETCH(int, sortColumn);
    QFETCH(int, windowMs);
    QFETCH(bool, warned);
    const StartOptions options =
        StartOptions::read(QStringList{QStringLiteral("idevuva")} + arguments, searchWindow);
    QCOMPARE(options.planFile.value_or(QStringLiteral("-")), plan);
    QCOMPARE(options.filter.value_or(QStringLiteral("-")), filter);
    QCOMPARE(options.sortColumn, sortColumn);
    // An absent window reads as 0 ms; for example "700" gives 700 and "abc" gives 0.
    QCOMPARE(int(options.searchWindow.value_or(std::chrono::milliseconds(0)).count()), windowMs);
    QCOMPARE(!options.warning.isEmpty(), warned);
    // A warning must name the variable and quote the refused text, for example
    // IDEVUVA_SEARCH_WINDOW_MS with "abc" in quotes, so a user can see which setting was refused.
    if (warned)
        QVERIFY2(options.warning.contains(QStringLiteral("IDEVUVA_SEARCH_WINDOW_MS")) &&
                     options.warning.contains(QLatin1Char('"') + searchWindow + QLatin1Char('"')),
                 qPrintable(options.warning));

    // The link takes a window asked for, and keeps its own otherwise.
    CardLink link;
    // Taken before applyTo, so a row with no window can check that the link's own value is left as
    // it was.
    const auto before = link.searchWindow();
    options.applyTo(link);
    // For example, "700" sets 700 ms, while "249" (windowMs 0) must leave the value read into
    // before.
    QCOMPARE(link.searchWindow(), windowMs > 0 ? std::chrono::milliseconds(windowMs) : before);
}

void tst_startoptions::givenToTheWindow() {
    // Three cards: the two serials starting with "SN-" pass the filter, and XY-C is the one it
    // removes.
    SimulatedCards sim({QStringLiteral("serial=SN-A mac=02:5A:C3:90:00:0A ip=192.168.0.10"),
                        QStringLiteral("serial=SN-B mac=02:5A:C3:90:00:0B ip=10.0.0.5"),
                        QStringLiteral("serial=XY-C mac=02:5A:C3:90:00:0C ip=172.16.0.9")});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    QTemporaryDir dir;
    const QString planPath = dir.filePath(QStringLiteral("site.csv"));
    QFile plan(planPath);
    QVERIFY(plan.open(QIODevice::WriteOnly));
    // A semicolon-separated plan with a header line and one card; its file name is what the title
    // must show.
    plan.write("serial;ip\nSN-A;192.168.0.10\n");
    plan.close();

    // Declared before the window, which takes it by reference, so the link is destroyed after the
    // window.
    const std::unique_ptr<CardLink> link = quickLink();
    const StartOptions options = StartOptions::read(
        {QStringLiteral("idevuva"), QStringLiteral("--plan"), planPath, QStringLiteral("--filter"),
         QStringLiteral("SN-"), QStringLiteral("--sort"), QStringLiteral("ip")},
        QString());
    MainWindow window(*link);
    // The spy is made before show, so a searchFinished emitted once the window is shown is not
    // missed.
    QSignalSpy searched(&window, &MainWindow::searchFinished);
    window.show();
    options.applyTo(window);
    // Waits up to 8 s for a search to finish before the table is read, so its rows are there.
    QVERIFY(searched.wait(8000));
    QVERIFY(window.hasPlan());
    // Only the file name follows " - " in the title, not the temporary directory's path.
    QVERIFY2(window.windowTitle().endsWith(QStringLiteral(" - site.csv")),
             qPrintable(window.windowTitle()));
    QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("filterEdit"))->text(),
             QStringLiteral("SN-"));
    auto *table = window.findChild<QTableView *>(QStringLiteral("cardTable"));
    // Section 2 is the IP column that "--sort ip" asked for, sorted ascending.
    QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), 2);
    QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    // The filter keeps SN-A and SN-B, sorted by IP: 10.0.0.5 first.
    QCOMPARE(table->model()->rowCount(), 2);
    QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("SN-B"));
    QCOMPARE(table->model()->index(1, 0).data().toString(), QStringLiteral("SN-A"));
}

void tst_startoptions::searchesEvery30Seconds_data() {
    QTest::addColumn<bool>("enabled"); // the periodic search (a card window pauses it)
    QTest::newRow("enabled") << true;
    QTest::newRow("paused") << false;
}

// The window's repeating timer runs from the start, every 30 s, and its timeout is a
// search while the periodic search is on.
void tst_startoptions::searchesEvery30Seconds() {
    QFETCH(bool, enabled);
    SimulatedCards sim({QStringLiteral("serial=SN-A mac=02:5A:C3:90:00:0A ip=192.168.0.10")});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const std::unique_ptr<CardLink> link = quickLink();
    MainWindow window(*link);
    // Found by object name, so renaming the timer breaks this test.
    auto *timer = window.findChild<QTimer *>(QStringLiteral("periodicSearchTimer"));
    QVERIFY(timer != nullptr);
    QVERIFY(timer->isActive());
    QVERIFY(!timer->isSingleShot());
    // 30000 ms is the 30 seconds named in the test's title.
    QCOMPARE(timer->interval(), 30000);
    QSignalSpy searched(&window, &MainWindow::searchFinished);
    window.show();
    // The search started by showing the window must end first; otherwise isSearching below would
    // see that search and not the timer's.
    QVERIFY(searched.wait(8000));
    QVERIFY(!window.isSearching());
    window.setPeriodicSearchEnabled(enabled);
    // Emits the timer's timeout signal directly, without waiting 30 s.
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    // Right after the timeout a search is running only when the periodic search is enabled; a
    // paused one ignores the timeout.
    QCOMPARE(window.isSearching(), enabled);
    if (enabled)
        QVERIFY(searched.wait(8000));
}

void tst_startoptions::theRealProgram_data() {
    QTest::addColumn<QString>("searchWindow");
    QTest::addColumn<bool>("warned");
    QTest::newRow("a window asked for") << "800" << false;
    // "80" is refused, just as values below 250 are in read; "800" is taken without a warning.
    QTest::newRow("a window refused") << "80" << true;
}

// The program itself, on a virtual X server: the window's title names the plan given
// with --plan, and a search window it cannot take is said on standard error.
void tst_startoptions::theRealProgram() {
    QFETCH(QString, searchWindow);
    QFETCH(bool, warned);
    QTemporaryDir dir;
    const QString planPath = dir.filePath(QStringLiteral("plano-da-sala.csv"));
    QFile plan(planPath);
    QVERIFY(plan.open(QIODevice::WriteOnly));
    plan.write("serial;ip\nSN-A;192.168.0.10\n");
    plan.close();

    // The script starts a virtual X server on a display it finds free (-displayfd), the
    // program on it, waits for the window's title to name a plan (the plan opens once the
    // window is shown), prints the server's windows, and ends both.
    const QString script = QStringLiteral(
        "Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>\"$2/display\" "
        "2>\"$2/server.log\" & server=$!\n"
        "trap 'kill $server 2>/dev/null; wait $server 2>/dev/null' EXIT\n"
        "for i in $(seq 1 600); do [ -s \"$2/display\" ] && break; sleep 0.05; done\n"
        "export DISPLAY=:$(cat \"$2/display\")\n"
        "\"$0\" --plan \"$1\" --filter SN- --sort ip & program=$!\n"
        "for i in $(seq 1 600); do\n"
        "  xwininfo -root -tree | grep -q 'VARNEL ZORED Idevuva.* - ' && break\n"
        "  sleep 0.05\n"
        "done\n"
        "xwininfo -root -tree | grep 'VARNEL ZORED Idevuva'\n"
        "kill $program; wait $program\n");
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Forces the X platform so the program draws on the virtual server, even when the test itself
    // runs on another platform such as offscreen.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Set per row; the script exports nothing else, so the program receives it through the
    // inherited environment.
    environment.insert(QStringLiteral("IDEVUVA_SEARCH_WINDOW_MS"), searchWindow);
    run.setProcessEnvironment(environment);
    // The arguments after the script become $0 (the program built in as IDEVUVA_PROGRAM), $1 (the
    // plan) and $2 (the directory holding the display number and the server log).
    run.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral(IDEVUVA_PROGRAM),
                                     planPath, dir.path()});
    // Two waiting loops of at most 600 × 0.05 s = 30 s each fit well inside 120 s.
    QVERIFY2(run.waitForFinished(120000), "the program did not start and end");
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    const QString err = QString::fromUtf8(run.readAllStandardError());
    // Standard output holds the xwininfo line for the window with its title in quotes; standard
    // error is added to the failure message to show why it is missing.
    QVERIFY2(out.contains(QStringLiteral("\"VARNEL ZORED Idevuva 01.05b - plano-da-sala.csv\"")),
             qPrintable(out + err));
    const bool said = err.contains(QStringLiteral("IDEVUVA_SEARCH_WINDOW_MS")) &&
                      err.contains(QStringLiteral("\"80\""));
    // Comparing with == also fails when a warning appears for the accepted "800".
    QVERIFY2(said == warned, qPrintable(err));
}

QTEST_MAIN(tst_startoptions)
#include "tst_startoptions.moc"
