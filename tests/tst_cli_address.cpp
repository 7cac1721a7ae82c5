// idevuva-cli address on a simulated segment whose host end is 10.203.0.1/24: forty new
// cards given addresses from a range that crosses listed cards, this computer's address
// and ranges left out; a range that runs out; the cards named; bad usage refused before
// anything is sent; and the sheet it writes applied by apply, card by card.

#include "clirunner.h"
#include "csvreader.h"
#include "simulatedcards.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The number of unaddressed cards built by site(), the number of hosts each batch row expects, and
// the 40 in the "runs out" message.
const int NEW_CARDS = 40;

// Forty cards with no address yet (N01..N40, their MACs in reverse order of their
// serials), and two cards in use at 10.203.0.12 and 10.203.0.30.
QStringList site() {
    QStringList lines;
    // Card i gets serial N01..N40 and a MAC ending in 0x80 - i as two hex digits, so N01 ends in
    // 7f and N40 ends in 58; the MAC order is the reverse of the serial order.
    for (int i = 1; i <= NEW_CARDS; ++i)
        lines << QStringLiteral("serial=N%1 mac=02:5A:C3:E8:00:%2 ip=0.0.0.0 mask=0.0.0.0 "
                                "gateway=0.0.0.0")
                     .arg(i, 2, 10, QLatin1Char('0'))
                     .arg(0x80 - i, 2, 16, QLatin1Char('0'));
    // These two cards hold .12 and .30, so any range crossing them must step over those addresses
    // and report each one with the card's serial and MAC.
    lines << QStringLiteral("serial=USED-12 mac=02:5A:C3:E8:01:12 ip=10.203.0.12")
          << QStringLiteral("serial=USED-30 mac=02:5A:C3:E8:01:30 ip=10.203.0.30");
    return lines;
}

QString address(int host) {
    return QStringLiteral("10.203.0.%1").arg(host);
}

// The sheet's rows as "serial=ip", in the sheet's order (which follows the MACs).
QMap<QString, QString> planned(const QString &sheet) {
    bool ok = false;
    QString text = sheet;
    // A leading U+FEFF is dropped so the first header cell reads "serial" and indexOf can find it.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // A failed parse or an empty sheet returns an empty map, which can only match a row that
    // expects no cards.
    const QList<QStringList> rows = CsvReader::parse(text, ok);
    QMap<QString, QString> bySerial;
    if (!ok || rows.isEmpty())
        return bySerial;
    // Columns are found by header name, so their order in the sheet does not matter; a missing
    // column gives -1, and value(-1) yields empty strings.
    const int serial = rows.first().indexOf(QStringLiteral("serial"));
    const int ip = rows.first().indexOf(QStringLiteral("ip"));
    // Starts at 1 to skip the header row; because QMap orders by serial, the comparison ignores
    // row order, and a repeated serial keeps only its last row.
    for (int i = 1; i < rows.size(); ++i)
        bySerial.insert(rows[i].value(serial), rows[i].value(ip));
    return bySerial;
}

} // namespace

// Runs idevuva-cli address against the simulated cards and checks its sheet, its stderr, its JSON,
// and that apply accepts the sheet.
class tst_cli_address : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void batch_data();
    void batch();
    void badUsageSendsNothing_data();
    void badUsageSendsNothing();
    void sheetApplies();
};

void tst_cli_address::initTestCase() {
    // Without the simulated segment no row can run, so the whole test stops here with the script
    // to run it through.
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
}

void tst_cli_address::batch_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QList<int>>("hosts");    // the addresses given, to N01.. in serial order
    QTest::addColumn<QStringList>("skipped"); // the lines on standard error
    QTest::addColumn<QString>("problem");     // when nothing is planned

    // .10 to .54, less .12 (USED-12), .20 to .22 (--skip) and .30 (USED-30).
    QList<int> crossing;
    // The loop stops once NEW_CARDS hosts are collected, so the last address follows from the
    // exclusions rather than being fixed: .10 to .54 holds 45 hosts, and dropping five leaves
    // exactly 40.
    for (int host = 10; crossing.size() < NEW_CARDS; ++host) {
        if (host != 12 && host != 30 && (host < 20 || host > 22))
            crossing << host;
    }
    // The gateway .254 lies outside the planned range, so only the used cards and the --skip range
    // appear on stderr, in ascending address order.
    QTest::newRow("forty cards over two used addresses and a range left out")
        << QStringList{"--needing-address",      "--from",    address(10),  "--mask",
                       "255.255.255.0",          "--gateway", address(254), "--skip",
                       "10.203.0.20-10.203.0.22"}
        << 0 << crossing
        << QStringList{"idevuva-cli: skipped 10.203.0.12: card USED-12, MAC 02:5A:C3:E8:01:12",
                       "idevuva-cli: skipped 10.203.0.20: left out (--skip)",
                       "idevuva-cli: skipped 10.203.0.21: left out (--skip)",
                       "idevuva-cli: skipped 10.203.0.22: left out (--skip)",
                       "idevuva-cli: skipped 10.203.0.30: card USED-30, MAC 02:5A:C3:E8:01:30"}
        << QString();
    QList<int> fromTheStart;
    // Starts at .3 because .0 (network), .1 (this computer) and .2 (gateway) are skipped; .3 to
    // .44 less .12 and .30 gives the 40 hosts.
    for (int host = 3; fromTheStart.size() < NEW_CARDS; ++host) {
        if (host != 12 && host != 30)
            fromTheStart << host;
    }
    QTest::newRow("from the network's start: its address, the gateway, this computer")
        << QStringList{"--needing-address", "--from",    address(0), "--mask",
                       "255.255.255.0",     "--gateway", address(2)}
        << 0 << fromTheStart
        << QStringList{"idevuva-cli: skipped 10.203.0.0: the network's address",
                       "idevuva-cli: skipped 10.203.0.1: this computer's address",
                       "idevuva-cli: skipped 10.203.0.2: the gateway",
                       "idevuva-cli: skipped 10.203.0.12: card USED-12, MAC 02:5A:C3:E8:01:12",
                       "idevuva-cli: skipped 10.203.0.30: card USED-30, MAC 02:5A:C3:E8:01:30"}
        << QString();
    // The MAC is given in lowercase and still matches N01; the expected hosts are .11 for N01 and
    // .13 for N07, because .12 is USED-12.
    QTest::newRow("two cards named, by serial and by MAC")
        << QStringList{"N07", "02:5a:c3:e8:00:7f", "--from", address(11), "--mask", "255.255.255.0"}
        << 0 << QList<int>{11, 13}
        << QStringList{"idevuva-cli: skipped 10.203.0.12: card USED-12, MAC 02:5A:C3:E8:01:12"}
        << QString();
    // From .220 in a /24 the free addresses are .220 to .254, which is 35; that is fewer than 40,
    // so the run exits 2 without a plan.
    QTest::newRow("a range that runs out: nothing planned")
        << QStringList{"--needing-address", "--from", address(220), "--mask", "255.255.255.0"} << 2
        << QList<int>{} << QStringList{}
        << "idevuva-cli: the range from 10.203.0.220 has 35 free address(es), and 40 card(s) "
           "need one";
}

void tst_cli_address::batch() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QList<int>, hosts);
    QFETCH(QStringList, skipped);
    QFETCH(QString, problem);
    SimulatedCards sim(site());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const CliRun run = CliRunner::run(QStringList{"address"} + arguments, QByteArray(), 60000);
    QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(run.failText()));
    // A row with a problem must leave stdout empty and print only that one line on stderr.
    if (!problem.isEmpty()) {
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QCOMPARE(run.errLines(), QStringList{problem});
        return;
    }
    // Skipped lines are compared whole and in order.
    QCOMPARE(run.errLines(), skipped);
    // The cards of the batch in serial order, each with its address; no card of the
    // site is planned outside it.
    QMap<QString, QString> expected;
    const QStringList named = arguments.first() == QLatin1String("N07") ? QStringList{"N01", "N07"}
                                                                        // 7f is N01's MAC
                                                                        : QStringList{};
    // Without named cards, index i pairs N(i+1) with hosts[i]: i = 0 gives N01 at hosts[0].
    for (int i = 0; i < hosts.size(); ++i) {
        const QString serial = named.isEmpty()
                                   ? QStringLiteral("N%1").arg(i + 1, 2, 10, QLatin1Char('0'))
                                   : named.at(i);
        expected.insert(serial, address(hosts.at(i)));
    }
    // Equality of the whole map also proves that USED-12, USED-30 and any card outside the batch
    // are absent from the sheet.
    QCOMPARE(planned(run.out), expected);
    // Nothing but the search reached the cards.
    QCOMPARE(sim.settingsCommandsReceived(), 0);

    // The same as JSON: the cards, the addresses skipped by kind, and the sheet.
    const CliRun json = CliRunner::run(QStringList{"address", "--json"} + arguments);
    QVERIFY2(json.finished && json.exitCode == 0, qPrintable(json.failText()));
    const QJsonObject document = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(document.value("cards").toArray().size(), hosts.size());
    QCOMPARE(document.value("skipped").toArray().size(), skipped.size());
    QCOMPARE(planned(document.value("sheet").toString()), expected);
    // In JSON mode the skipped addresses go into the "skipped" array, so nothing may reach stderr.
    QVERIFY2(json.err.isEmpty(), qPrintable(json.err));
}

void tst_cli_address::badUsageSendsNothing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");
    // A valid range shared by the rows, so each row breaks just one rule.
    const QStringList range{"--from", address(10), "--mask", "255.255.255.0"};
    QTest::newRow("no card named") << range << "name the cards, or give --needing-address";
    QTest::newRow("cards and --needing-address")
        << QStringList{"N01", "--needing-address"} + range << "not both";
    // A missing --from gets the same message as a malformed one; the check is by contains, so a
    // shared prefix is enough.
    QTest::newRow("no --from") << QStringList{"N01", "--mask", "255.255.255.0"}
                               << "--from needs an IPv4 address";
    QTest::newRow("--from not an address")
        << QStringList{"N01", "--from", "10.203.0", "--mask", "255.255.255.0"}
        << "--from needs an IPv4 address, not \"10.203.0\"";
    QTest::newRow("a mask with holes")
        << QStringList{"N01", "--from", address(10), "--mask", "255.0.255.0"}
        << "--mask needs a usable network mask, not \"255.0.255.0\"";
    QTest::newRow("from the broadcast address")
        << QStringList{"N01", "--from", address(255), "--mask", "255.255.255.0"}
        << "10.203.0.255 is the broadcast address of its network";
    QTest::newRow("a gateway in another network")
        << QStringList{"N01", "--gateway", "10.9.0.1"} + range
        << "--gateway needs an address in the network of --from and --mask";
    QTest::newRow("an unknown order") << QStringList{"N01", "--order", "ip"} + range
                                      << "--order takes serial, mac or listed, not \"ip\"";
    // A range whose first address is above its last is refused like an unreadable one.
    QTest::newRow("a range backwards")
        << QStringList{"N01", "--skip", "10.203.0.20-10.203.0.10"} + range
        << "--skip needs an address or a range A-B, not \"10.203.0.20-10.203.0.10\"";
}

void tst_cli_address::badUsageSendsNothing() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    SimulatedCards sim(site());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const CliRun run = CliRunner::run(QStringList{"address"} + arguments);
    // Usage errors exit with 2 and print nothing on stdout.
    QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.failText()));
    QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
    QCOMPARE(run.errLines().size(), 1);
    QVERIFY2(run.err.contains(problem), qPrintable(run.err));
    // received() empty means not even the search frame went out, a stricter check than counting
    // settings commands.
    QVERIFY2(sim.received().isEmpty(), "a frame went out");
}

// The sheet address writes is one apply takes as it is: each card gets its address, and
// no card ever shares an address with another during the batch.
void tst_cli_address::sheetApplies() {
    // B1 has no address, B2 and B3 sit on .41 and .40, and B4 is protected and holds .42.
    SimulatedCards sim({QStringLiteral("serial=B1 mac=02:5A:C3:E9:00:01 ip=0.0.0.0"),
                        QStringLiteral("serial=B2 mac=02:5A:C3:E9:00:02 ip=10.203.0.41"),
                        QStringLiteral("serial=B3 mac=02:5A:C3:E9:00:03 ip=10.203.0.40"),
                        QStringLiteral("serial=B4 mac=02:5A:C3:E9:00:04 ip=10.203.0.42 "
                                       "protected=1 user=tecnico password=s3nha")});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // Every card is named, so cards of the batch themselves occupy part of the range.
    const CliRun planning =
        CliRunner::run({"address", "B1", "B2", "B3", "B4", "--from", address(40), "--mask",
                        "255.255.255.0", "--gateway", address(1)});
    QVERIFY2(planning.finished && planning.exitCode == 0, qPrintable(planning.failText()));
    // Every address from .40 to .42 is another card's now: each card, B2 and B3 too
    // (on each other's address), moves to one nobody has.
    QCOMPARE(planning.errLines(),
             (QStringList{"idevuva-cli: skipped 10.203.0.40: card B3, MAC 02:5A:C3:E9:00:03",
                          "idevuva-cli: skipped 10.203.0.41: card B2, MAC 02:5A:C3:E9:00:02",
                          "idevuva-cli: skipped 10.203.0.42: card B4, MAC 02:5A:C3:E9:00:04"}));
    // .40 to .42 are all taken, so the plan starts at .43 and gives the cards .43 to .46 in serial
    // order.
    const QMap<QString, QString> plan = planned(planning.out);
    QCOMPARE(
        plan,
        (QMap<QString, QString>{
            {"B1", address(43)}, {"B2", address(44)}, {"B3", address(45)}, {"B4", address(46)}}));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("batch.csv"));
    QFile sheet(path);
    QVERIFY(sheet.open(QIODevice::WriteOnly));
    // apply takes the plan's stdout exactly as written, byte for byte.
    sheet.write(planning.out.toUtf8());
    sheet.close();
    // "-" makes apply read the login password from stdin; B4 is protected and needs it.
    const CliRun applying =
        CliRunner::run({"apply", path, "--login", "tecnico", "--login-password-file", "-"},
                       QByteArray("s3nha\n"), 60000);
    QVERIFY2(applying.finished && applying.exitCode == 0, qPrintable(applying.failText()));
    // Frame by frame: at no point do two cards have one address.
    QMap<QString, QString> now{{"02:5A:C3:E9:00:01", "0.0.0.0"},
                               {"02:5A:C3:E9:00:02", address(41)},
                               {"02:5A:C3:E9:00:03", address(40)},
                               {"02:5A:C3:E9:00:04", address(42)}};
    const QStringList sent = sim.settingsSent();
    // One settings command for each of the four cards.
    QCOMPARE(sent.size(), 4);
    for (const QString &command : sent) {
        // Each command reads "MAC: ... ip=X ...": the MAC is the text before the first ": ", the
        // address the word after "ip=".
        const QString mac = command.section(QStringLiteral(": "), 0, 0);
        const QString ip =
            command.section(QStringLiteral("ip="), 1).section(QLatin1Char(' '), 0, 0);
        now[mac] = ip;
        QStringList addresses = now.values();
        addresses.removeAll(QStringLiteral("0.0.0.0"));
        QCOMPARE(QSet<QString>(addresses.begin(), addresses.end()).size(), addresses.size());
    }
}

QTEST_MAIN(tst_cli_address)
#include "tst_cli_address.moc"
