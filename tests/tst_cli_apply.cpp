// idevuva-cli apply on a simulated segment: spreadsheets as people save them, every row
// checked before anything is sent (user and password cells that are no text among them),
// one command per card and a search that verifies what each card now reports, the result
// table and its JSON.

#include "clirunner.h"
#include "simulatedcards.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace {

// The cards the fixture spreadsheets name (tests/fixtures/cli_*.csv).
QStringList siteCards() {
    // UPS-P needs a login; reply=pretend makes UPS-F keep its address while answering; the quoted
    // serial holds quotes and a comma, and "=1+2" starts like a formula.
    return {QStringLiteral("serial=UPS-A mac=02:5A:C3:E0:00:01 ip=192.168.0.31"),
            QStringLiteral("serial=UPS-B mac=02:5A:C3:E0:00:02 ip=192.168.0.32"),
            QStringLiteral("serial=\"BR \\\"7\\\", sala 2\" mac=02:5A:C3:E0:00:03 ip=192.168.0.33"),
            QStringLiteral("serial=UPS-P mac=02:5A:C3:E0:00:04 ip=192.168.0.34 protected=1 "
                           "user=tecnico password=s3nha"),
            QStringLiteral("serial=UPS-F mac=02:5A:C3:E0:00:05 ip=192.168.0.35 reply=pretend"),
            QStringLiteral("serial=\"=1+2\" mac=02:5A:C3:E0:00:06 ip=192.168.0.36")};
}

QString fixture(const char *name) {
    // CLI_FIXTURES must expand to a string literal, since QStringLiteral joins it at compile time.
    return QStringLiteral(CLI_FIXTURES "/") + QLatin1String(name);
}

// The result table's RESULT column by line: "2" -> "applied and verified".
QMap<int, QString> resultsByLine(const QString &out) {
    QMap<int, QString> results;
    // Empty lines are skipped; the first remaining line is the header.
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return results;
    // The table has fixed-width columns, so RESULT spans from its header position up to DETAIL's;
    // with no DETAIL the negative length makes mid take the rest of the line.
    const int resultColumn = lines.first().indexOf(QStringLiteral("RESULT"));
    const int detailColumn = lines.first().indexOf(QStringLiteral("DETAIL"));
    for (const QString &line : lines.mid(1))
        results.insert(line.section(QLatin1Char(' '), 0, 0).toInt(),
                       line.mid(resultColumn, detailColumn - resultColumn).trimmed());
    return results;
}

using LineResults = QMap<int, QString>;

// `sheet` saved as site.csv in `dir`; its path.
QString writeSheet(const QTemporaryDir &dir, const QByteArray &sheet) {
    // Returns an empty path if the file cannot be opened or the write is short; callers QVERIFY
    // the path, and the QFile destructor closes the file before it is used.
    const QString path = dir.filePath(QStringLiteral("site.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(sheet) != sheet.size())
        return QString();
    return path;
}

} // namespace

// Registers the map type so it can serve as a QTest data column.
Q_DECLARE_METATYPE(LineResults)

class tst_cli_apply : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void savedSheets_data();
    void savedSheets();
    void faultsStopEverything_data();
    void faultsStopEverything();
    void onlyASmallRegularFileIsASheet_data();
    void onlyASmallRegularFileIsASheet();
    void cardOutcomes_data();
    void cardOutcomes();
    void dryRunSendsNothing();
    void secondApplySendsNothing_data();
    void secondApplySendsNothing();
    void skipMissing_data();
    void skipMissing();
    void loginForProtectedCards_data();
    void loginForProtectedCards();
    void json();
    void jsonOfRefusedSheet();
};

void tst_cli_apply::initTestCase() {
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
    // Every test runs the program, so a missing binary fails here once, with its path.
    QVERIFY2(QFileInfo(CliRunner::program()).isExecutable(), qPrintable(CliRunner::program()));
}

void tst_cli_apply::savedSheets_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<LineResults>("results");
    QTest::addColumn<QStringList>(
        "reported"); // what the cards report afterwards, as list --csv lines (every card is
                     // outside the host's network 10.203.0.0/24)

    QTest::newRow("LibreOffice: comma, LF, quotes")
        << fixture("cli_libreoffice.csv")
        << LineResults{{2, "applied and verified"},
                       {3, "applied and verified"},
                       {4, "applied and verified"}}
        << QStringList{"10.40.0.11;UPS-A;02:5A:C3:E0:00:01;outside-network",
                       "10.40.0.12;\"BR \"\"7\"\", sala 2\";02:5A:C3:E0:00:03;outside-network"};
    // UPS-P is protected, so this sheet's login columns are what let its row apply.
    QTest::newRow("Brazilian locale: semicolon, CRLF, BOM, login columns")
        << fixture("cli_brazil.csv")
        << LineResults{{2, "applied and verified"},
                       {3, "applied and verified"},
                       {4, "applied and verified"}}
        << QStringList{"10.40.0.21;UPS-A;02:5A:C3:E0:00:01;outside-network",
                       "10.40.0.24;UPS-P;02:5A:C3:E0:00:04;outside-network"};
    // list --csv shows the serial as '=1+2, with its apostrophe guard, while the sheet carried it
    // without one.
    QTest::newRow("the program's export, formula guard removed")
        << fixture("cli_export.csv")
        << LineResults{{2, "applied and verified"}, {3, "applied and verified"}}
        << QStringList{"192.168.0.131;UPS-A;02:5A:C3:E0:00:01;outside-network",
                       "192.168.0.136;'=1+2;02:5A:C3:E0:00:06;outside-network"};
}

void tst_cli_apply::savedSheets() {
    QFETCH(QString, file);
    QFETCH(LineResults, results);
    QFETCH(QStringList, reported);
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const CliRun run = CliRunner::run({QStringLiteral("apply"), file});
    QVERIFY2(run.finished && run.exitCode == 0 && run.err.isEmpty(), qPrintable(run.failText()));
    QCOMPARE(resultsByLine(run.out), results);
    // One settings command per result row: nothing is sent twice and no row is skipped.
    QCOMPARE(sim.settingsCommandsReceived(), results.size());

    // A second run reads the cards back; each expected line must be a whole line of its output.
    const CliRun list = CliRunner::run({QStringLiteral("list"), QStringLiteral("--csv")});
    QVERIFY2(list.finished && list.exitCode == 0, qPrintable(list.failText()));
    for (const QString &line : reported)
        QVERIFY2(list.out.split(QLatin1Char('\n')).contains(line),
                 qPrintable(line + QStringLiteral("\n") + list.out));
}

void tst_cli_apply::faultsStopEverything_data() {
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QStringList>("problems"); // one line each, in order

    QTest::newRow("unknown column") << QByteArray("serial;ip;vlan\nUPS-A;192.168.0.101;7\n")
                                    << QStringList{"site.csv:1: unknown column \"vlan\""};
    // The row names UPS-B by serial, yet the error names its MAC, so the search has resolved the
    // card before this check.
    QTest::newRow("bad address on line 3")
        << QByteArray("serial,ip\nUPS-A,192.168.0.101\nUPS-B,10.40.0.300\n")
        << QStringList{
               "site.csv:3: card 02:5A:C3:E0:00:02: ip \"10.40.0.300\" is not an IPv4 address "
               "(four numbers from 0 to 255 with dots between)"};
    // A card named by serial on one row and by MAC on another counts as the same card.
    QTest::newRow("duplicate card")
        << QByteArray("serial;mac;ip\nUPS-A;;192.168.0.101\n;02:5A:C3:E0:00:01;192.168.0.102\n")
        << QStringList{"site.csv:3: card 02:5A:C3:E0:00:01 is already configured on line 2"};
    QTest::newRow("duplicate address")
        << QByteArray("serial;ip\nUPS-A;192.168.0.109\nUPS-B;192.168.0.109\n")
        << QStringList{"site.csv:3: address 192.168.0.109 is already given to a card on line 2"};
    QTest::newRow("card not on the segment")
        << QByteArray("serial;ip\nUPS-A;192.168.0.101\nUPS-Z;192.168.0.102\n")
        << QStringList{"site.csv:3: no card with serial \"UPS-Z\" answered the search "
                       "(--skip-missing applies the others)"};
    QTest::newRow("every fault, by line")
        << QByteArray("mac;ip;dhcp\r\n02:5A:C3:E0:00:01;192.168.0.101;\r\n02:5A:C3:E0:00:02;192."
                      "168.0.101;\r\n"
                      "02:5A:C3:E0:00:03;;talvez\r\nnot-a-mac;192.168.0.104;\r\n")
        << QStringList{"site.csv:3: address 192.168.0.101 is already given to a card on line 2",
                       "site.csv:4: dhcp \"talvez\" is not one of sim, não, yes, no, 1, 0",
                       "site.csv:5: \"not-a-mac\" is not a MAC address"};
    QTest::newRow("quote left open")
        << QByteArray("serial;ip\nUPS-A;192.168.0.101\n\"UPS-B;192.168.0.102\n")
        << QStringList{"site.csv:3: a quoted field is not closed"};
    // A user or password cell that is no text: refused with its line, never cut at a NUL.
    const QString notText = QStringLiteral(
        ": the user and the password take neither control characters (NUL, line breaks, "
        "escapes) nor bytes that are not UTF-8");
    // The NUL is appended as its own QByteArray because a string literal would end at it.
    QTest::newRow("a NUL in a password cell")
        << QByteArray("serial;user;password\nUPS-A;admin;ab") + QByteArray(1, '\0') + "cdefgh\n"
        << QStringList{"site.csv:2: password" + notText};
    // An ESC [2J sequence and a BEL are control characters in the user cell.
    QTest::newRow("terminal escapes in a user cell")
        << QByteArray("serial;user;password\nUPS-A;admin;s3nha\nUPS-B;ad\x1b[2Jmin\x07;s3nha\n")
        << QStringList{"site.csv:3: user" + notText};
    QTest::newRow("a quoted line break in a password cell")
        << QByteArray("serial;user;password\r\nUPS-A;admin;\"ab\r\ncd\"\r\n")
        << QStringList{"site.csv:2: password" + notText};
    QTest::newRow("a NUL in a login password cell")
        << QByteArray("serial;ip;login_user;login_password\nUPS-P;192.168.0.101;tecnico;s3") +
               QByteArray(1, '\0') + "nha\n"
        << QStringList{"site.csv:2: login_password" + notText};
    // With no card row there is no line to name, so the message carries only the file.
    QTest::newRow("header only") << QByteArray("serial;ip\n")
                                 << QStringList{"site.csv: the sheet has no card rows"};
}

void tst_cli_apply::faultsStopEverything() {
    QFETCH(QByteArray, sheet);
    QFETCH(QStringList, problems);
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(sheet) == sheet.size());
    file.close();
    // The sheet is checked the same way with and without --dry-run: exit 2, the same errors,
    // nothing on stdout.
    for (const QStringList &mode : {QStringList{}, QStringList{QStringLiteral("--dry-run")}}) {
        const CliRun run = CliRunner::run(QStringList{QStringLiteral("apply"), path} + mode);
        QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.failText()));
        QStringList expected;
        for (const QString &problem : problems)
            expected << QStringLiteral("idevuva-cli: ") + problem;
        QCOMPARE(run.errLines().size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(run.errLines().at(i).startsWith(expected.at(i)),
                     qPrintable(run.errLines().at(i)));
        QVERIFY(run.out.isEmpty());
    }
    // Zero across both runs: no row of a faulty sheet is sent.
    QCOMPARE(sim.settingsCommandsReceived(), 0);
}

void tst_cli_apply::onlyASmallRegularFileIsASheet_data() {
    QTest::addColumn<QString>("file"); // what the named file is
    QTest::addColumn<QString>("why");  // empty: it is read as a sheet

    QTest::newRow("FIFO") << "fifo"
                          << "not a regular file (a FIFO)";
    QTest::newRow("directory") << "directory"
                               << "not a regular file (a directory)";
    QTest::newRow("/dev/zero") << "/dev/zero"
                               << "not a regular file (a character device)";
    // 1 MiB is 1048576 bytes; one byte more is refused, and exactly 1 MiB is read.
    QTest::newRow("1 MiB and one byte") << "1 MiB + 1"
                                        << "larger than 1 MiB (1048577 bytes)";
    QTest::newRow("1 MiB is read") << "1 MiB"
                                   << "";
    // "-": the sheet on standard input, with the same bound.
    QTest::newRow("standard input") << "- 1 MiB"
                                    << "";
    QTest::newRow("standard input, 1 MiB and one byte") << "- 1 MiB + 1"
                                                        << "larger than 1 MiB (1048577 bytes)";
}

void tst_cli_apply::onlyASmallRegularFileIsASheet() {
    QFETCH(QString, file);
    QFETCH(QString, why);

    // apply reads its sheet whole: anything that could make it wait or read without end
    // is refused before it is read, naming the file and the reason.
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    QTemporaryDir dir;
    // /dev/zero is used as given; every other case is a name inside the temporary directory.
    QString path = file.startsWith('/') ? file : dir.filePath(file);
    QByteArray input;
    // A sheet of one card, made up to its size with blank lines before the card's row
    // (left out when read): only a sheet read whole names the card.
    const auto sheetOf = [](int size) {
        const QByteArray header = "serial;ip\n";
        const QByteArray row = "UPS-A;192.168.0.101\n";
        // The header is 10 bytes and the row 20, so a 1048576-byte sheet carries 1048546 blank
        // lines between them.
        return header + QByteArray(size - header.size() - row.size(), '\n') + row;
    };
    // The "+ 1" suffix picks the size one byte over the bound.
    const int size = 1024 * 1024 + (file.endsWith("+ 1") ? 1 : 0);
    // Rows starting with "- " feed the sheet on stdin, and the path becomes "-".
    if (file.startsWith("- ")) {
        input = sheetOf(size);
        path = QStringLiteral("-");
    } else if (file == "fifo") {
        // A FIFO with no writer, which apply must refuse instead of reading.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (file == "directory") {
        QVERIFY(QDir(dir.path()).mkdir(file));
    } else if (file.startsWith("1 MiB")) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(out.write(sheetOf(size)) == size);
    }
    const CliRun run =
        CliRunner::run({QStringLiteral("apply"), path, QStringLiteral("--dry-run")}, input, 20000);
    QVERIFY2(run.finished, qPrintable(run.failText()));
    if (why.isEmpty()) {
        QVERIFY2(run.exitCode == 0, qPrintable(run.failText()));
        // The one result key is the row's line number: for 1 MiB, 1 + 1048546 + 1 = 1048548, which
        // shows the input was read to its end.
        QCOMPARE(resultsByLine(run.out).keys(),
                 QList<int>{int(sheetOf(size).count('\n'))}); // its last line
    } else {
        QVERIFY2(run.exitCode == 2 && run.out.isEmpty(), qPrintable(run.failText()));
        // The refusal names the path exactly as given, "-" for stdin.
        QCOMPARE(run.errLines(), QStringList{QStringLiteral("idevuva-cli: %1: %2").arg(path, why)});
    }
    QCOMPARE(sim.settingsCommandsReceived(), 0);
}

void tst_cli_apply::cardOutcomes_data() {
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<LineResults>("results");
    QTest::addColumn<int>("sent");
    // "sent" is the number of settings commands the cards must receive.
    QTest::addColumn<QStringList>(
        "problems"); // the start of each problem line after "idevuva-cli: "

    const QStringList site = siteCards();
    // The protected row is skipped while UPS-A still applies; any skipped row makes the exit code
    // 1.
    QTest::newRow("protected card without login is skipped, the others go")
        << site << QByteArray("serial;ip\nUPS-A;192.168.0.101\nUPS-P;192.168.0.104\n") << 1
        << LineResults{{2, "applied and verified"}, {3, "skipped"}} << 1
        << QStringList{"site.csv:3: card 02:5A:C3:E0:00:04 (serial \"UPS-P\"): skipped: the card "
                       "is protected"};
    // Empty login cells on UPS-A's row are accepted for an unprotected card.
    QTest::newRow("protected card with its login")
        << site
        << QByteArray(
               "serial;ip;login_user;login_password\nUPS-A;192.168.0.101;;\nUPS-P;192.168.0.104;"
               "tecnico;s3nha\n")
        << 0 << LineResults{{2, "applied and verified"}, {3, "applied and verified"}} << 2
        << QStringList{};
    // A wrong login counts no settings command here, while a card set to reply=refuse below counts
    // its command.
    QTest::newRow("protected card, wrong login")
        << site
        << QByteArray("serial;ip;login_user;login_password\nUPS-P;192.168.0.104;tecnico;senha\n")
        << 1 << LineResults{{2, "refused"}} << 0
        << QStringList{"site.csv:2: card 02:5A:C3:E0:00:04 (serial \"UPS-P\"): refused: wrong "
                       "login"};
    // UPS-F is sent its command, but the checking search still reports .35 against the .105
    // written.
    QTest::newRow("verification catches a card that keeps its address")
        << site << QByteArray("serial;ip\nUPS-A;192.168.0.101\nUPS-F;192.168.0.105\n") << 1
        << LineResults{{2, "applied and verified"}, {3, "applied, not verified"}} << 2
        << QStringList{"site.csv:3: card 02:5A:C3:E0:00:05 (serial \"UPS-F\"): applied, not "
                       "verified: the card "
                       "reports ip 192.168.0.35 (written 192.168.0.105)"};
    // These cards have no address in their spec; "sim" is accepted as a dhcp value, and all three
    // receive a command.
    QTest::newRow("refused and unanswered")
        << QStringList{"serial=OK mac=02:5A:C3:E0:00:11",
                       "serial=NO mac=02:5A:C3:E0:00:12 reply=refuse",
                       "serial=MUTE mac=02:5A:C3:E0:00:13 reply=silent"}
        << QByteArray("serial;dhcp\nOK;sim\nNO;sim\nMUTE;sim\n") << 1
        << LineResults{{2, "applied and verified"}, {3, "refused"}, {4, "no answer"}} << 3
        << QStringList{"site.csv:3: card 02:5A:C3:E0:00:12 (serial \"NO\"): refused",
                       "site.csv:4: card 02:5A:C3:E0:00:13 (serial \"MUTE\"): no answer"};
    // The card takes the settings and is not there for the checking search (it restarts).
    QTest::newRow("card missing from the checking search")
        << QStringList{"serial=OK mac=02:5A:C3:E0:00:11",
                       "serial=GONE mac=02:5A:C3:E0:00:14 discovery=until-command"}
        << QByteArray("serial;dhcp\nOK;sim\nGONE;sim\n") << 1
        << LineResults{{2, "applied and verified"}, {3, "applied, not verified"}} << 2
        << QStringList{"site.csv:3: card 02:5A:C3:E0:00:14 (serial \"GONE\"): applied, not "
                       "verified: the card did not answer the checking search"};
    // Giving a user and password to an unprotected card protects it, and the check accepts that.
    QTest::newRow("new protection verified")
        << site << QByteArray("serial;user;password\nUPS-A;admin;pw\n") << 0
        << LineResults{{2, "applied and verified"}} << 1 << QStringList{};
}

void tst_cli_apply::cardOutcomes() {
    QFETCH(QStringList, cards);
    QFETCH(QByteArray, sheet);
    QFETCH(int, exitCode);
    QFETCH(LineResults, results);
    QFETCH(int, sent);
    QFETCH(QStringList, problems);
    SimulatedCards sim(cards);
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(sheet) == sheet.size());
    file.close();
    const CliRun run = CliRunner::run({QStringLiteral("apply"), path});
    // In these rows the exit code is 1 exactly when some row is not "applied and verified"; 2 is
    // kept for faulty sheets.
    QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(run.failText()));
    QCOMPARE(resultsByLine(run.out), results);
    QCOMPARE(run.errLines().size(), problems.size());
    for (int i = 0; i < problems.size(); ++i) {
        // Each stderr line must begin with the program's prefix and the expected start, in order.
        QVERIFY2(run.errLines().at(i).startsWith(QStringLiteral("idevuva-cli: ") + problems.at(i)),
                 qPrintable(run.errLines().at(i)));
    }
    QCOMPARE(sim.settingsCommandsReceived(), sent);
}

void tst_cli_apply::dryRunSendsNothing() {
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const CliRun run = CliRunner::run(
        {QStringLiteral("apply"), fixture("cli_libreoffice.csv"), QStringLiteral("--dry-run")});
    QVERIFY2(run.finished && run.exitCode == 0 && run.err.isEmpty(), qPrintable(run.failText()));
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The header line and the three rows of the fixture.
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines.first().contains(QStringLiteral("NOW")) &&
                 lines.first().contains(QStringLiteral("NEW")),
             qPrintable(lines.first()));
    // Card, interface, old -> new.
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("2     UPS-A  ")), qPrintable(lines.at(1)));
    QVERIFY(lines.at(1).contains(SimulatedCards::hostInterface(1)));
    QVERIFY2(
        lines.at(1).contains(QStringLiteral("192.168.0.31/255.255.255.0 via 192.168.0.1, open")),
        qPrintable(lines.at(1)));
    QVERIFY2(lines.at(1).endsWith(QStringLiteral("10.40.0.11/255.255.255.0 via 10.40.0.1, open")),
             qPrintable(lines.at(1)));
    // The third row asks for DHCP, shown in place of an address.
    QVERIFY2(lines.at(3).endsWith(QStringLiteral("DHCP, open")), qPrintable(lines.at(3)));
    QCOMPARE(sim.settingsCommandsReceived(), 0);
}

void tst_cli_apply::secondApplySendsNothing_data() {
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<LineResults>("first"); // the first run's results; the second: unchanged

    QTest::newRow("static addresses")
        << QByteArray("serial;ip;mask;gateway\nUPS-A;10.40.0.11;255.255.255.0;10.40.0.1\n"
                      "UPS-B;10.40.0.12;255.255.255.0;10.40.0.1\n")
        << LineResults{{2, "applied and verified"}, {3, "applied and verified"}};
    QTest::newRow("DHCP") << QByteArray("serial;dhcp\nUPS-A;sim\n")
                          << LineResults{{2, "applied and verified"}};
    // Protected by the first run: the second needs no login for a card that has its
    // settings already.
    QTest::newRow("new protection, no login on the second run")
        << QByteArray("serial;user;password\nUPS-A;admin;pw\n")
        << LineResults{{2, "applied and verified"}};
    QTest::newRow("protected card with its login")
        << QByteArray("serial;ip;login_user;login_password\nUPS-P;192.168.0.104;tecnico;s3nha\n")
        << LineResults{{2, "applied and verified"}};
    // A new password alone is a change; the same password again is not.
    QTest::newRow("new password of a protected card")
        << QByteArray("serial;user;password;login_user;login_password\n"
                      "UPS-P;tecnico;outra;tecnico;s3nha\n")
        << LineResults{{2, "applied and verified"}};
}

void tst_cli_apply::secondApplySendsNothing() {
    QFETCH(QByteArray, sheet);
    QFETCH(LineResults, first);
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    QTemporaryDir dir;
    const QString path = writeSheet(dir, sheet);
    QVERIFY(!path.isEmpty());
    const CliRun run = CliRunner::run({QStringLiteral("apply"), path});
    QVERIFY2(run.finished && run.exitCode == 0 && run.err.isEmpty(), qPrintable(run.failText()));
    QCOMPARE(resultsByLine(run.out), first);
    // The first run sends one command per row.
    QCOMPARE(sim.settingsCommandsReceived(), first.size());

    // The login password of the sheet no longer matches a card it protected anew; it is
    // not asked for, since nothing is sent.
    const CliRun again = CliRunner::run({QStringLiteral("apply"), path});
    QVERIFY2(again.finished && again.exitCode == 0 && again.err.isEmpty(),
             qPrintable(again.failText()));
    LineResults unchanged;
    // Every row of the second run must read "unchanged".
    for (const int line : first.keys())
        unchanged.insert(line, QStringLiteral("unchanged"));
    QCOMPARE(resultsByLine(again.out), unchanged);
    // The count stays at first.size(): the second run sends nothing.
    QCOMPARE(sim.settingsCommandsReceived(), first.size());
}

void tst_cli_apply::skipMissing_data() {
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QStringList>("rows"); // SERIAL MAC RESULT DETAIL, blanks squeezed
    QTest::addColumn<int>("sent");

    // Missing rows are named by what the sheet gave and get "missing" instead of a fault.
    QTest::newRow("by serial") << QByteArray(
                                      "serial;ip\nUPS-A;192.168.0.101\nUPS-Z;192.168.0.102\n")
                               << QStringList{"UPS-A 02:5A:C3:E0:00:01 applied and verified",
                                              "UPS-Z missing the card did not answer the search"}
                               << 1;
    // The MAC written with dashes and in lowercase is shown back with colons and in uppercase.
    QTest::newRow("by MAC, written with dashes")
        << QByteArray("mac;dhcp\n02-5a-c3-e0-00-02;sim\n02-5a-c3-e0-00-99;sim\n")
        << QStringList{"UPS-B 02:5A:C3:E0:00:02 applied and verified",
                       "02:5A:C3:E0:00:99 missing the card did not answer the search"}
        << 1;
    // The planned address of a card not installed yet is not held against the others.
    QTest::newRow("every card missing")
        << QByteArray("serial;ip\nUPS-Y;192.168.0.31\nUPS-Z;192.168.0.32\n")
        << QStringList{"UPS-Y missing the card did not answer the search",
                       "UPS-Z missing the card did not answer the search"}
        << 0;
}

void tst_cli_apply::skipMissing() {
    QFETCH(QByteArray, sheet);
    QFETCH(QStringList, rows);
    QFETCH(int, sent);
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    QTemporaryDir dir;
    const QString path = writeSheet(dir, sheet);
    QVERIFY(!path.isEmpty());
    const CliRun run =
        CliRunner::run({QStringLiteral("apply"), path, QStringLiteral("--skip-missing")});
    // With --skip-missing, missing cards leave the exit code at 0 and stderr empty.
    QVERIFY2(run.finished && run.exitCode == 0 && run.err.isEmpty(), qPrintable(run.failText()));
    // Each row without its line and interface columns.
    QStringList table = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
    for (QString &line : table) {
        // simplified() squeezes the padding, and section(' ', 1) drops the line number.
        line = line.simplified().section(QLatin1Char(' '), 1);
        // The interface name appears only on rows of cards that answered; missing rows have
        // nothing to remove.
        line.remove(QLatin1Char(' ') + SimulatedCards::hostInterface(1));
    }
    QCOMPARE(table.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) // (a card applied adds the note of its network)
        QVERIFY2(table.at(i).startsWith(rows.at(i)), qPrintable(table.at(i)));
    QCOMPARE(sim.settingsCommandsReceived(), sent);
}

void tst_cli_apply::loginForProtectedCards_data() {
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QStringList>("login"); // the options after the sheet
    QTest::addColumn<QByteArray>("input");  // standard input
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<LineResults>("results");
    QTest::addColumn<int>("sent");
    QTest::addColumn<QStringList>("problems"); // whole, after "idevuva-cli: "

    const QByteArray sheet("serial;ip\nUPS-A;192.168.0.101\nUPS-P;192.168.0.104\n");
    // "-" reads the password from stdin, up to its line break.
    QTest::newRow("--login serves the protected card")
        << sheet << QStringList{"--login", "tecnico", "--login-password-file", "-"}
        << QByteArray("s3nha\n") << 0
        << LineResults{{2, "applied and verified"}, {3, "applied and verified"}} << 2
        << QStringList{};
    // A wrong password refuses only the protected card; UPS-A still applies, so one command is
    // sent.
    QTest::newRow("--login with a wrong password")
        << sheet << QStringList{"--login", "tecnico", "--login-password-file", "-"}
        << QByteArray("senha\n") << 1 << LineResults{{2, "applied and verified"}, {3, "refused"}}
        << 1
        << QStringList{
               "site.csv:3: card 02:5A:C3:E0:00:04 (serial \"UPS-P\"): refused: wrong login"};
    QTest::newRow("--login with another user")
        << sheet << QStringList{"--login", "admin", "--login-password-file", "-"}
        << QByteArray("s3nha\n") << 1 << LineResults{{2, "applied and verified"}, {3, "refused"}}
        << 1
        << QStringList{
               "site.csv:3: card 02:5A:C3:E0:00:04 (serial \"UPS-P\"): refused: wrong login"};
    // The row's own login is used, and the wrong password on stdin is not.
    QTest::newRow("the row's own login before --login")
        << QByteArray("serial;ip;login_user;login_password\nUPS-P;192.168.0.104;tecnico;s3nha\n")
        << QStringList{"--login", "tecnico", "--login-password-file", "-"} << QByteArray("senha\n")
        << 0 << LineResults{{2, "applied and verified"}} << 1 << QStringList{};
    QTest::newRow("no login at all")
        << sheet << QStringList{} << QByteArray() << 1
        << LineResults{{2, "applied and verified"}, {3, "skipped"}} << 1
        << QStringList{"site.csv:3: card 02:5A:C3:E0:00:04 (serial \"UPS-P\"): skipped: the card "
                       "is protected: give its login (--login USER)"};
    // --login-password-file without --login is a usage error: exit 2, no table, no command.
    QTest::newRow("--login-password-file alone")
        << sheet << QStringList{"--login-password-file", "-"} << QByteArray("s3nha\n") << 2
        << LineResults{} << 0 << QStringList{"--login-password-file needs --login"};
}

void tst_cli_apply::loginForProtectedCards() {
    QFETCH(QByteArray, sheet);
    QFETCH(QStringList, login);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(LineResults, results);
    QFETCH(int, sent);
    QFETCH(QStringList, problems);
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    QTemporaryDir dir;
    const QString path = writeSheet(dir, sheet);
    QVERIFY(!path.isEmpty());
    const CliRun run = CliRunner::run(QStringList{QStringLiteral("apply"), path} + login, input);
    QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(run.failText()));
    QCOMPARE(resultsByLine(run.out), results);
    QStringList expected;
    for (const QString &problem : problems)
        expected << QStringLiteral("idevuva-cli: ") + problem;
    // Here the problem lines are compared whole, not by prefix.
    QCOMPARE(run.errLines(), expected);
    QCOMPARE(sim.settingsCommandsReceived(), sent);
}

void tst_cli_apply::json() {
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // UPS-A gets a full static setting, UPS-F changes only its address, and UPS-P's empty cells
    // leave its settings as they are.
    file.write(
        "serial;ip;mask;gateway\nUPS-A;10.40.0.1;255.255.0.0;10.40.0.254\nUPS-F;192.168.0.105;;"
        "\nUPS-P;;;\n");
    file.close();
    const CliRun run = CliRunner::run({QStringLiteral("apply"), path, QStringLiteral("--json")});
    // Exit 1 comes from UPS-F, whose address is not verified.
    QVERIFY2(run.finished && run.exitCode == 1, qPrintable(run.failText()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    const QJsonObject top = document.object();
    // "file" holds the file name only, not the temporary path.
    QCOMPARE(top.value(QStringLiteral("file")).toString(), QStringLiteral("site.csv"));
    // The default of true makes a missing "dry_run" fail the compare instead of reading as false.
    QCOMPARE(top.value(QStringLiteral("dry_run")).toBool(true), false);
    // The sheet is valid, so "errors" is empty and every row is reported.
    QCOMPARE(top.value(QStringLiteral("errors")).toArray().size(), 0);
    const QJsonArray rows = top.value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), 3);

    const QJsonObject verified = rows.at(0).toObject();
    QCOMPARE(verified.value(QStringLiteral("line")).toInt(), 2);
    QCOMPARE(verified.value(QStringLiteral("result")).toString(), QStringLiteral("verified"));
    QCOMPARE(verified.value(QStringLiteral("interface")).toString(),
             SimulatedCards::hostInterface(1));
    // "written" holds every setting of the card, including an empty user and protection off.
    const QJsonObject written{{"dhcp", false},         {"ip", "10.40.0.1"},
                              {"mask", "255.255.0.0"}, {"gateway", "10.40.0.254"},
                              {"protected", false},    {"user", ""}};
    QCOMPARE(verified.value(QStringLiteral("written")).toObject(), written);
    // For a verified row, what the card reports equals what was written.
    QCOMPARE(verified.value(QStringLiteral("reported")).toObject(), written);
    QCOMPARE(
        verified.value(QStringLiteral("before")).toObject().value(QStringLiteral("ip")).toString(),
        QStringLiteral("192.168.0.31"));
    // What the row changes: the addresses (the card was static already).
    QCOMPARE(verified.value(QStringLiteral("changes")).toArray(),
             (QJsonArray{"ip", "mask", "gateway"}));

    // Both shown: what was written and what the card reports.
    const QJsonObject pretend = rows.at(1).toObject();
    // JSON result codes are short forms: "verified", "not-verified", "unchanged".
    QCOMPARE(pretend.value(QStringLiteral("result")).toString(), QStringLiteral("not-verified"));
    QCOMPARE(
        pretend.value(QStringLiteral("written")).toObject().value(QStringLiteral("ip")).toString(),
        QStringLiteral("192.168.0.105"));
    QCOMPARE(
        pretend.value(QStringLiteral("reported")).toObject().value(QStringLiteral("ip")).toString(),
        QStringLiteral("192.168.0.35"));

    // The protected card already has every setting of its row: nothing to change, and so
    // no login is needed.
    const QJsonObject unchanged = rows.at(2).toObject();
    QCOMPARE(unchanged.value(QStringLiteral("result")).toString(), QStringLiteral("unchanged"));
    QCOMPARE(unchanged.value(QStringLiteral("changes")).toArray(), QJsonArray());
    // A row with nothing to change has no checking report, so "reported" is null.
    QVERIFY(unchanged.value(QStringLiteral("reported")).isNull());
    // The protected card's login password never appears in the output.
    QVERIFY(!run.out.contains(QStringLiteral("s3nha"))); // no password in the output
}

void tst_cli_apply::jsonOfRefusedSheet() {
    SimulatedCards sim(siteCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("serial;ip\nUPS-A;192.168.0.101\nUPS-B;192.168.0.101\nUPS-Z;192.168.0.103\n");
    file.close();
    const CliRun run = CliRunner::run({QStringLiteral("apply"), path, QStringLiteral("--json")});
    // A refused sheet exits 2 even in JSON mode.
    QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.failText()));
    const QJsonObject top = QJsonDocument::fromJson(run.out.toUtf8()).object();
    const QJsonArray errors = top.value(QStringLiteral("errors")).toArray();
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors.at(0)[QStringLiteral("line")].toInt(), 3);
    QCOMPARE(errors.at(1)[QStringLiteral("line")].toInt(), 4);
    // Nothing was applied, so "rows" is empty.
    QCOMPARE(top.value(QStringLiteral("rows")).toArray().size(), 0);
    // The same two faults also go to stderr, one line each.
    QCOMPARE(run.errLines().size(), 2);
    // A refused sheet sends no command.
    QCOMPARE(sim.settingsCommandsReceived(), 0);
}

QTEST_MAIN(tst_cli_apply)
#include "tst_cli_apply.moc"
